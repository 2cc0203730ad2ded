/*
 * Turns a pasted URI or key, or a QR code read from an image file or the screen, into the setting
 * URI the comments will hold. Every change to the edit runs InputChanged, which rebuilds FUri
 * through UsableUri, shows the setting or its fault in the status line, and enables OK only while
 * FUri is non-empty. Both readers hand their decoded texts to TakeQrTexts, which puts the first
 * usable one into the edit, so they too end in InputChanged. SetLabel supplies the issuer and
 * account a bare key is labelled with. ShowOtpSetupForm runs the form and hands back its URI on
 * OK.
 */
#include "ui/dialogs/OtpSetupFrm.h"

#include "boxdata/FieldText.h"
#include "platform/Wipe.h"
#include "services/qt/FileDialogs.h"
#include "services/qt/QrCode.h"
#include "ui/components/SecretEdit.h"
#include "ui/dialogs/DialogParts.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <limits>

namespace {

QString Q(const std::string& Text)
{
    return QString::fromStdString(Text);
}

// The URI the comments will hold for Input, or raises EOtpUriError. A URI kept as given must
// survive code page 936: a character the box cannot store would become "?" and break it, so such
// a URI is written anew (the label and issuer %-escaped), keeping the setting.
TSecretString UsableUri(std::string_view Input, const std::string& Issuer, const std::string& Account)
{
    TSecretString uri = OtpUriFromInput(Input, Issuer, Account);
    if (MeasureText(uri.str(), std::numeric_limits<std::size_t>::max()).State != tfFits)
        uri = FormatOtpUri(ParseOtpUri(uri.str()));
    return uri;
}

// A window put out of the way while the screen is read, and where it was.
struct TSetAside {
    QPointer<QWidget> Window;
    QRect Place;
    qreal Opacity = 1.0;
};

} // namespace

QString DescribeOtpSetting(const TOtpSetting& Setting)
{
    // Setting.Algorithm indexes this table, so the table's order must match the order of the
    // algorithm values.
    static const char* const kAlgorithms[] = {"SHA1", "SHA256", "SHA512"};
    QString text = Setting.Kind == okTotp ? QStringLiteral("基于时间") : QStringLiteral("基于计数器");
    // A typical result reads "基于时间，SHA1，6 位，每 30 秒更换".
    text += QStringLiteral("，%1，%2 位").arg(QLatin1String(kAlgorithms[Setting.Algorithm])).arg(Setting.Digits);
    if (Setting.Kind == okTotp)
        text += QStringLiteral("，每 %1 秒更换").arg(Setting.Period);
    else
        text += QStringLiteral("，计数器 %1").arg(Setting.Counter);
    if (!Setting.Issuer.empty() && !Setting.Account.empty())
        text += QStringLiteral("；%1：%2").arg(Q(Setting.Issuer), Q(Setting.Account));
    else if (!Setting.Issuer.empty() || !Setting.Account.empty())
        text += QStringLiteral("；") + Q(Setting.Issuer + Setting.Account);
    return text;
}

TOtpSetupForm::TOtpSetupForm(QWidget* Parent) : TBaseForm(Parent)
{
    setObjectName(QStringLiteral("OtpSetupForm"));
    setWindowTitle(QStringLiteral("设置一次性密码"));
    InputEdit = NewSecretEdit(this, "InputEdit", 0, true);
    InputEdit->setMinimumWidth(360);
    QLabel* prompt = NewLabel(this, QStringLiteral("粘贴二维码中的地址（otpauth://…）或网站给出的密钥(&K):"), InputEdit);
    ShowSecretCheckBox = new QCheckBox(QStringLiteral("显示(&W)"), this);
    ShowSecretCheckBox->setObjectName(QStringLiteral("ShowSecretCheckBox"));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    // Two lines always, so the dialog does not jump as the text changes.
    StatusLabel->setMinimumHeight(2 * StatusLabel->fontMetrics().lineSpacing());
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FromImageButton = NewButton(this, "FromImageButton", QStringLiteral("从图片读取(&I)…"));
    FromScreenButton = NewButton(this, "FromScreenButton", QStringLiteral("从屏幕读取(&S)"));
    FromScreenButton->setToolTip(QStringLiteral("先把二维码显示在屏幕上；读取时这里的窗口暂时隐藏"));

    auto* inputRow = new QHBoxLayout;
    inputRow->addWidget(InputEdit, 1);
    inputRow->addWidget(ShowSecretCheckBox);
    auto* readRow = new QHBoxLayout;
    readRow->addWidget(FromImageButton);
    readRow->addWidget(FromScreenButton);
    readRow->addStretch();
    QHBoxLayout* buttons = NewOkCancelRow(this, OkButton, CancelButton);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(prompt);
    layout->addLayout(inputRow);
    layout->addLayout(readRow);
    layout->addWidget(StatusLabel);
    layout->addLayout(buttons);
    SetFixedDialogBorder(this);

    connect(InputEdit, &QLineEdit::textChanged, this, &TOtpSetupForm::InputChanged);
    connect(ShowSecretCheckBox, &QCheckBox::toggled, this, [this](bool Shown) { InputEdit->SetMasked(!Shown); });
    connect(FromImageButton, &QPushButton::clicked, this, &TOtpSetupForm::FromImageButtonClick);
    connect(FromScreenButton, &QPushButton::clicked, this, &TOtpSetupForm::FromScreenButtonClick);
    SetTabOrder({InputEdit, ShowSecretCheckBox, FromImageButton, FromScreenButton, OkButton, CancelButton});
    // Shows the starting hint and disables OK while the edit is empty.
    InputChanged();
    InputEdit->setFocus();
}

TOtpSetupForm::~TOtpSetupForm()
{
    InputEdit->Wipe();
}

void TOtpSetupForm::SetLabel(const std::string& Issuer, const std::string& Account)
{
    FIssuer = Issuer;
    FAccount = Account;
    // A bare key takes its label from these, so the input is parsed again.
    InputChanged();
}

void TOtpSetupForm::ShowStatus(const QString& Text, bool Error)
{
    StatusLabel->setText(Text);
    StatusLabel->setStyleSheet(Error ? QStringLiteral("color: #b00020;") : QString());
}

void TOtpSetupForm::InputChanged()
{
    // Cleared first, so blank or unusable input always leaves OK disabled.
    FUri.Clear();
    std::string input = InputEdit->TextUtf8();
    // Input made only of spaces and tabs counts as empty and gets the hint, not an error.
    if (input.find_first_not_of(" \t") == std::string::npos) {
        ShowStatus(QStringLiteral("也可以读取图片文件或屏幕上的二维码。"), false);
    } else {
        try {
            FUri = UsableUri(input, FIssuer, FAccount);
            ShowStatus(DescribeOtpSetting(ParseOtpUri(FUri.str())), false);
        } catch (const EOtpUriError& e) {
            FUri.Clear();
            ShowStatus(QStringLiteral("不能使用：") + Q(OtpFaultTextZh(e.Fault())) + QStringLiteral("。"), true);
        }
    }
    // The UTF-8 copy is wiped on every path, because the only exception that can occur is caught
    // above.
    WipeString(input);
    OkButton->setEnabled(!FUri.empty());
}

void TOtpSetupForm::TakeQrTexts(std::vector<TSecretString>& Texts, const QString& Where)
{
    // This message stands when Texts is empty; otherwise it becomes the fault of the last text
    // that failed.
    QString error = QStringLiteral("%1中没有找到二维码。").arg(Where);
    TSecretString found;
    for (const TSecretString& text : Texts) {
        try {
            // The first usable text wins, and later texts are not tried.
            found = UsableUri(text.str(), FIssuer, FAccount);
            break;
        } catch (const EOtpUriError& e) {
            // These two faults are reported as a code that is not a one-time setting; any other
            // fault is named by its text.
            error = e.Fault() == ofNotUri || e.Fault() == ofSecret
                        ? QStringLiteral("%1中的二维码不是一次性密码的设置。").arg(Where)
                        : QStringLiteral("%1中的二维码不能使用：%2。").arg(Where, Q(OtpFaultTextZh(e.Fault())));
        }
    }
    // All decoded texts are wiped, whatever the outcome.
    for (TSecretString& text : Texts)
        text.Clear();
    // The edit is emptied first, so a failed read leaves no earlier input behind.
    InputEdit->Wipe();
    if (found.empty()) {
        ShowStatus(error, true);
        return;
    }
    QString shown = QString::fromUtf8(found.data(), qsizetype(found.size()));
    // setText emits textChanged, so InputChanged parses the URI again and sets FUri, the status
    // line and OK.
    InputEdit->setText(shown);
    WipeQString(shown);
}

void TOtpSetupForm::FromImageButtonClick()
{
    QString fileName;
    if (!ChooseOpenFile(this, QStringLiteral("选择二维码图片"),
                        QStringLiteral("图片(*.png *.jpg *.jpeg *.bmp *.gif *.ppm *.pgm);;所有文件(*)"), fileName))
        return;
    const QString name = QFileInfo(fileName).fileName();
    QImageReader reader(fileName);
    const QSize size = reader.size();
    // Dimensions come from the file header before any decoding, multiplied in 64 bits so that
    // large sides cannot overflow. When the header gives no size, the image is read anyway.
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxQrScanPixels) {
        InputEdit->Wipe();
        ShowStatus(QStringLiteral("图片“%1”太大，无法读取。").arg(name), true);
        return;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        InputEdit->Wipe();
        ShowStatus(QStringLiteral("无法读取图片“%1”：%2。").arg(name, reader.errorString()), true);
        return;
    }
    std::vector<TSecretString> texts = DecodeQr(image);
    // The decoded pixels are wiped as soon as the texts are taken.
    WipeImage(image);
    TakeQrTexts(texts, QStringLiteral("图片“%1”").arg(name));
}

void TOtpSetupForm::FromScreenButtonClick()
{
    // The code usually lies beneath the program's own windows: they go out of the way while the
    // screen is read, the window state untouched. Not hidden, which would end the modal editor,
    // nor minimized, which desktops pass on to the main window (whose minimize locks the box):
    // invisible where a compositor draws, off the screens where none does.
    FromImageButton->setEnabled(false);
    FromScreenButton->setEnabled(false);
    // Both readers stay disabled until the timer finishes, so a second click cannot move the
    // windows away again.
    std::vector<TSetAside> aside;
    // The editor is the top-level window that contains this form's parent, if there is one.
    QWidget* editor = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QRect desktop = screen() != nullptr ? screen()->virtualGeometry() : QRect();
    for (QWidget* window : {editor, static_cast<QWidget*>(this)}) {
        if (window == nullptr)
            continue;
        aside.push_back({window, window->geometry(), window->windowOpacity()});
        window->setWindowOpacity(0.0);
        // Moved 100 pixels beyond the bottom-right corner of the whole virtual desktop.
        window->move(desktop.right() + 100, desktop.bottom() + 100);
    }
    // The list is captured by copy. Each QPointer becomes null if its window is destroyed in the
    // meantime, and with this form as context the lambda does not run after the form is gone.
    QTimer::singleShot(kScreenSettleMs, this, [this, aside] {
        ReadScreens();
        for (const TSetAside& a : aside)
            if (a.Window) {
                a.Window->setGeometry(a.Place); // the inner area: frames are not always known alike
                a.Window->setWindowOpacity(a.Opacity);
            }
        // Gives the form back the focus the set-aside move may have taken.
        raise();
        activateWindow();
        FromImageButton->setEnabled(true);
        FromScreenButton->setEnabled(true);
    });
}

void TOtpSetupForm::ReadScreens()
{
    std::vector<TSecretString> texts;
    bool grabbed = false;
    for (QScreen* screen : QGuiApplication::screens()) {
        // grabWindow(0) captures the whole screen. A desktop that refuses the capture yields a
        // null image, and that screen is skipped.
        QImage image = screen->grabWindow(0).toImage();
        if (image.isNull())
            continue;
        grabbed = true;
        for (TSecretString& text : DecodeQr(image))
            texts.push_back(std::move(text));
        WipeImage(image);
    }
    // The refusal message shows only when no screen could be captured. Captured screens without a
    // code are reported by TakeQrTexts as containing no QR code.
    if (!grabbed) {
        InputEdit->Wipe();
        ShowStatus(QStringLiteral("无法读取屏幕：这个桌面不允许程序截取屏幕。请把二维码保存为图片，再从图片读取。"), true);
        return;
    }
    TakeQrTexts(texts, QStringLiteral("屏幕"));
}

bool ShowOtpSetupForm(const std::string& Issuer, const std::string& Account, TSecretString& Uri)
{
    TOtpSetupForm form(DialogOwner());
    form.SetLabel(Issuer, Account);
    // An accepted form with an empty URI is treated like a cancel, leaving Uri untouched.
    if (form.exec() != QDialog::Accepted || form.Uri().empty())
        return false;
    Uri = form.Uri();
    return true;
}
