/*
 * TQrView holds the QR image at one pixel per module and paints it centred on white, scaled by a
 * whole number of device pixels per module. TOtpQrForm lays the view out under an optional caption
 * and above a warning, and ShowOtpQrForm runs the form modally. The image's pixels are wiped when
 * it is replaced, when the view is destroyed, and through Clear when the dialog finishes. The
 * scaled copy made by each paint is wiped after drawing.
 */
#include "ui/dialogs/OtpQrFrm.h"

#include "services/qt/QrCode.h"
#include "ui/dialogs/DialogParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The side a code is drawn at when the dialog opens, in logical pixels: a phone reads that easily.
constexpr int kPreferredSide = 300;

} // namespace

TQrView::TQrView(QWidget* Parent) : QWidget(Parent)
{
    setObjectName(QStringLiteral("QrView"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

TQrView::~TQrView()
{
    WipeImage(FCode);
}

void TQrView::SetCode(QImage Code)
{
    WipeImage(FCode);
    FCode = std::move(Code);
    const int side = FCode.isNull() ? 0 : FCode.width();
    // A 29-module image sets the minimum size to 58 by 58 logical pixels.
    setMinimumSize(side * 2, side * 2); // two pixels a module is the least a camera reads well
    updateGeometry();
    update();
}

void TQrView::Clear()
{
    WipeImage(FCode);
    // repaint draws at once, whereas update would wait for the event loop, by which time the
    // dialog could already be closing.
    repaint();
}

int TQrView::ModulePixels() const
{
    if (FCode.isNull())
        return 0;
    const qreal ratio = devicePixelRatioF();
    // Counted in device pixels. A view of 300 by 280 logical pixels at a ratio of 1.5 offers 420;
    // a 37-module image then gets 11 per module, which is 407 in all.
    const int available = int(std::floor(std::min(width(), height()) * ratio));
    // At least one pixel per module, even when the view is smaller than the image.
    return std::max(1, available / FCode.width());
}

QSize TQrView::sizeHint() const
{
    if (FCode.isNull())
        return {kPreferredSide, kPreferredSide};
    // The largest whole multiple that stays within 300, but never less than 2: a width of 37 gives
    // 8 × 37 = 296, and a width of 200 gives 2 × 200 = 400.
    const int side = FCode.width() * std::max(2, kPreferredSide / FCode.width());
    return {side, side};
}

void TQrView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (FCode.isNull())
        return;
    // Scaled in device pixels by a whole factor, without smoothing, and put on whole device
    // pixels: every module is a crisp square of equal size.
    const qreal ratio = devicePixelRatioF();
    const int module = ModulePixels();
    const int side = FCode.width() * module;
    QImage scaled = FCode.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    scaled.setDevicePixelRatio(ratio);
    // The margin is centred in device pixels, then divided by the ratio because drawImage takes
    // logical coordinates. With 420 − 407 = 13, the left offset is 6 device pixels, or 4 logical
    // pixels at 1.5.
    const int left = (int(std::floor(width() * ratio)) - side) / 2;
    const int top = (int(std::floor(height() * ratio)) - side) / 2;
    painter.drawImage(QPointF(left / ratio, top / ratio), scaled);
    WipeImage(scaled);
}

TOtpQrForm::TOtpQrForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("OtpQrForm"));
    setWindowTitle(QStringLiteral("一次性密码的二维码"));
    CaptionLabel = new QLabel(this);
    CaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    CaptionLabel->setAlignment(Qt::AlignHCenter);
    CaptionLabel->setWordWrap(true);
    QrView = new TQrView(this);
    auto* icon = new QLabel(this);
    const int iconSide = style()->pixelMetric(QStyle::PM_SmallIconSize);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSide, iconSide));
    icon->setAlignment(Qt::AlignTop);
    WarningLabel = new QLabel(QStringLiteral("看到这个二维码的人都能复制您的第二重验证。请只在无人旁观时用手机扫描，"
                                             "扫描后立即关闭这个窗口。"),
                              this);
    WarningLabel->setObjectName(QStringLiteral("WarningLabel"));
    WarningLabel->setWordWrap(true);
    CloseButton = NewButton(this, "CloseButton", QStringLiteral("关闭"));
    CloseButton->setDefault(true);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* warning = new QHBoxLayout;
    warning->addWidget(icon, 0, Qt::AlignTop);
    warning->addWidget(WarningLabel, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CloseButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(CaptionLabel);
    layout->addWidget(QrView, 1);
    layout->addLayout(warning);
    layout->addLayout(buttons);
    setSizeGripEnabled(true);
}

void TOtpQrForm::SetData(const TSecretString& Uri, const QString& Caption)
{
    CaptionLabel->setText(Caption);
    CaptionLabel->setVisible(!Caption.isEmpty());
    QrView->SetCode(QrImage(Uri.str()));
    // Wide enough that the warning takes two lines, not five.
    WarningLabel->setMinimumWidth(std::max(QrView->sizeHint().width(), 320));
}

void TOtpQrForm::done(int Result)
{
    // The code is wiped and the empty view painted before the base class ends the dialog.
    QrView->Clear();
    TBaseForm::done(Result);
}

void ShowOtpQrForm(const TSecretString& Uri, const QString& Caption)
{
    TOtpQrForm form(DialogOwner());
    form.SetData(Uri, Caption);
    form.exec();
}
