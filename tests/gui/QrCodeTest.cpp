// QR codes of key URIs: what QrImage draws, DecodeQr reads back byte for byte.
#include "boxdata/OtpSetting.h"
#include "services/qt/QrCode.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <string>

namespace {

TOtpSetting FullSetting()
{
    TOtpSetting s;
    s.Kind = okHotp;
    s.Secret = TSecretString(std::string(64, '\x5a'));
    s.Issuer = "招商银行 网银";
    s.Account = "张伟@example.com";
    s.Algorithm = oaSha512;
    s.Digits = 8;
    s.Counter = 9007199254740993ULL;
    return s;
}

// Image with every module Scale pixels wide, put on a larger grey picture at (Left, Top),
// optionally light on dark.
QImage OnPicture(const QImage& Code, int Scale, int Left, int Top, bool Inverted)
{
    QImage picture(Code.width() * Scale + 2 * Left, Code.height() * Scale + 2 * Top, QImage::Format_RGB32);
    picture.fill(QColor(180, 190, 200));
    QImage scaled = Code.scaled(Code.width() * Scale, Code.height() * Scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (Inverted)
        scaled.invertPixels();
    QPainter painter(&picture);
    painter.drawImage(Left, Top, scaled);
    return picture;
}

std::vector<std::string> Texts(const std::vector<TSecretString>& Decoded)
{
    std::vector<std::string> texts;
    for (const TSecretString& t : Decoded)
        texts.emplace_back(t.str());
    return texts;
}

TEST(QrCodeTest, OurUrisComeBackByteForByte)
{
    const std::string uris[] = {
        std::string(FormatOtpUri(ParseOtpUri("otpauth://totp/GitHub:ann?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ")).str()),
        // All parameters, the label's UTF-8 %-escaped as we write it …
        std::string(FormatOtpUri(FullSetting()).str()),
        // … and as written by hand, UTF-8 as it is, with a parameter of another program.
        "otpauth://totp/示例银行:张三@example.com?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA"
        "&issuer=示例银行&algorithm=SHA256&digits=7&period=60&image=https%3A%2F%2Fexample.com%2Flogo.png",
    };
    for (const std::string& uri : uris) {
        SCOPED_TRACE(uri);
        ASSERT_NO_THROW(ParseOtpUri(uri));
        QImage code = QrImage(uri);
        ASSERT_FALSE(code.isNull());
        // The quiet zone is white all round, and the finder pattern's corner starts right after it.
        for (int i = 0; i < code.width(); ++i)
            for (int q = 0; q < kQrQuietZone; ++q) {
                ASSERT_EQ(qGray(code.pixel(i, q)), 255);
                ASSERT_EQ(qGray(code.pixel(q, i)), 255);
                ASSERT_EQ(qGray(code.pixel(i, code.height() - 1 - q)), 255);
                ASSERT_EQ(qGray(code.pixel(code.width() - 1 - q, i)), 255);
            }
        EXPECT_EQ(qGray(code.pixel(kQrQuietZone, kQrQuietZone)), 0);
        for (const auto& [scale, margin, inverted] : {std::tuple{3, 0, false}, std::tuple{5, 40, false}, std::tuple{4, 25, true}})
            EXPECT_EQ(Texts(DecodeQr(OnPicture(code, scale, margin, margin, inverted))), std::vector<std::string>{uri})
                << scale << " " << inverted;
        WipeImage(code);
        EXPECT_TRUE(code.isNull());
    }
}

TEST(QrCodeTest, PicturesWithoutACodeOrTooLargeGiveNoneAndTextsTooLongForACodeAreRefused)
{
    QImage blank(300, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(DecodeQr(blank).empty());
    EXPECT_TRUE(DecodeQr(QImage()).empty());

    // A readable code on a picture larger than the bound is not scanned at all.
    const QImage code = QrImage("otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ");
    QImage huge(8193, 8192, QImage::Format_Mono);
    huge.fill(1);
    {
        QPainter painter(&huge);
        painter.drawImage(0, 0, code.scaled(code.width() * 4, code.height() * 4));
    }
    EXPECT_TRUE(DecodeQr(huge).empty());
    EXPECT_EQ(DecodeQr(huge.copy(0, 0, 400, 400)).size(), 1u);

    EXPECT_THROW(QrImage(""), Exception);
    EXPECT_THROW(QrImage(std::string(3000, '~')), Exception);
    EXPECT_NO_THROW(QrImage(std::string(kMaxOtpUri, '~'))); // the longest URI the model reads still fits
}

TEST(QrCodeTest, WipingAnImageClearsTheCopiesThatShareIt)
{
    QImage code = QrImage("otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ");
    const QImage copy = code; // shares the pixels
    WipeImage(code);
    EXPECT_TRUE(code.isNull());
    for (int y = 0; y < copy.height(); ++y)
        for (int x = 0; x < copy.width(); ++x)
            ASSERT_EQ(qGray(copy.pixel(x, y)), 0);
}

} // namespace
