#include "services/qt/QrCode.h"

#include "platform/Exception.h"
#include "platform/Wipe.h"

#include <qrencode.h>
#include <zbar.h>

#include <cstring>
#include <memory>

// zbar's C interface sits in its namespace when included from C++.
namespace {

struct TQrcodeFree {
    void operator()(QRcode* Code) const
    {
        SecureZero(Code->data, std::size_t(Code->width) * std::size_t(Code->width));
        QRcode_free(Code);
    }
};

struct TScannerFree {
    void operator()(zbar::zbar_image_scanner_t* Scanner) const { zbar::zbar_image_scanner_destroy(Scanner); }
};

struct TZbarImageFree {
    void operator()(zbar::zbar_image_t* Image) const { zbar::zbar_image_destroy(Image); }
};

// A contiguous 8-bit grey copy of Image (zbar takes no row padding), wiped when it goes.
class TGreyPixels {
public:
    explicit TGreyPixels(const QImage& Image)
    {
        QImage grey = Image.convertToFormat(QImage::Format_Grayscale8);
        FWidth = grey.width();
        FHeight = grey.height();
        FBytes.resize(std::size_t(FWidth) * std::size_t(FHeight));
        for (int y = 0; y < FHeight; ++y)
            std::memcpy(FBytes.data() + std::size_t(y) * std::size_t(FWidth), grey.constScanLine(y), std::size_t(FWidth));
        if (grey.constBits() != Image.constBits())
            WipeImage(grey);
    }
    ~TGreyPixels() { SecureZero(FBytes.data(), FBytes.size()); }
    TGreyPixels(const TGreyPixels&) = delete;
    TGreyPixels& operator=(const TGreyPixels&) = delete;

    int FWidth = 0;
    int FHeight = 0;
    std::vector<unsigned char> FBytes;
};

} // namespace

QImage QrImage(std::string_view Text)
{
    if (Text.empty())
        throw Exception("二维码没有内容");
    std::unique_ptr<QRcode, TQrcodeFree> code(
        QRcode_encodeData(int(Text.size()), reinterpret_cast<const unsigned char*>(Text.data()), 0, QR_ECLEVEL_M));
    if (!code)
        throw Exception("内容太长，无法放进二维码");
    const int width = code->width;
    const int side = width + 2 * kQrQuietZone;
    QImage image(side, side, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < width; ++y) {
        uchar* line = image.scanLine(y + kQrQuietZone) + kQrQuietZone;
        for (int x = 0; x < width; ++x)
            line[x] = (code->data[y * width + x] & 1) ? 0 : 255; // the lowest bit: dark module
    }
    return image;
}

std::vector<TSecretString> DecodeQr(const QImage& Image)
{
    std::vector<TSecretString> texts;
    if (Image.isNull() || qint64(Image.width()) * Image.height() > kMaxQrScanPixels)
        return texts;
    TGreyPixels pixels(Image);

    std::unique_ptr<zbar::zbar_image_scanner_t, TScannerFree> scanner(zbar::zbar_image_scanner_create());
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    // The bytes as encoded: without it the scanner guesses a character set and may recode them.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    // Light on dark, as a dark desktop theme shows a code.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_TEST_INVERTED, 1);

    std::unique_ptr<zbar::zbar_image_t, TZbarImageFree> image(zbar::zbar_image_create());
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), unsigned(pixels.FWidth), unsigned(pixels.FHeight));
    zbar::zbar_image_set_data(image.get(), pixels.FBytes.data(), pixels.FBytes.size(), nullptr);
    if (zbar::zbar_scan_image(scanner.get(), image.get()) <= 0)
        return texts;
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get()); symbol != nullptr;
         symbol = zbar::zbar_symbol_next(symbol)) {
        if (zbar::zbar_symbol_get_type(symbol) != zbar::ZBAR_QRCODE)
            continue;
        const char* data = zbar::zbar_symbol_get_data(symbol);
        const unsigned size = zbar::zbar_symbol_get_data_length(symbol);
        texts.emplace_back(std::string_view(data, size));
        // The scanner's copy is freed with the image and would keep the secret until reused.
        SecureZero(const_cast<char*>(data), size);
    }
    return texts;
}

void WipeImage(QImage& Image)
{
    // In place, not through bits(): that would detach a shared copy and wipe only the copy.
    if (!Image.isNull())
        SecureZero(const_cast<uchar*>(Image.constBits()), std::size_t(Image.sizeInBytes()));
    Image = QImage();
}
