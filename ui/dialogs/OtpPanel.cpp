/*
 * Keeps the entry's one-time setting line in FLine and shows what it yields. Refresh parses FLine
 * into FOtp and decides which controls show and which are enabled; every action that replaces
 * FLine (SetLine, 设置…, 使用, 清除) ends by calling it. For a time-based setting a 250 ms timer drives
 * Tick, which redraws only when the clock's second changes. The timer runs only while the panel is
 * visible: Refresh starts it from showEvent and hideEvent stops it. FSavedLine is the baseline
 * IsChanged compares against, and only SetLine and MarkUnchanged set it.
 */
#include "ui/dialogs/OtpPanel.h"

#include "boxdata/OtpCode.h"
#include "platform/Wipe.h"
#include "services/qt/MessageBox.h"
#include "ui/dialogs/DialogParts.h"
#include "ui/dialogs/OtpQrFrm.h"
#include "ui/dialogs/OtpSetupFrm.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Often enough that a new code shows within a quarter of a second of its start.
constexpr int kTickMs = 250;

// "123 456", "1234 5678": read aloud or typed in two halves.
QString Grouped(const std::string& Code)
{
    const QString digits = QString::fromStdString(Code);
    // Integer halving puts the extra digit of an odd code in the second half: "1234567" gives half
    // 3 and "123 4567".
    const int half = int(digits.size()) / 2;
    return digits.left(half) + QLatin1Char(' ') + digits.mid(half);
}

} // namespace

TOtpPanel::TOtpPanel(QWidget* Parent) : QGroupBox(QStringLiteral("一次性密码"), Parent)
{
    setObjectName(QStringLiteral("OtpPanel"));
    CodeLabel = new QLabel(this);
    CodeLabel->setObjectName(QStringLiteral("OtpCodeLabel"));
    QFont codeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The code is drawn in the system's fixed-pitch font at 1.6 times the group's point size, so
    // all digits are equally wide.
    codeFont.setPointSizeF(font().pointSizeF() * 1.6);
    codeFont.setBold(true);
    CodeLabel->setFont(codeFont);
    CodeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A thin bar with the seconds beside it: text on the bar would change colour midway.
    CountdownBar = new QProgressBar(this);
    CountdownBar->setObjectName(QStringLiteral("OtpCountdownBar"));
    CountdownBar->setTextVisible(false);
    // A third of a text line but never under 6 pixels: a font height of 15 gives 5, which is
    // raised to 6.
    CountdownBar->setFixedHeight(std::max(6, fontMetrics().height() / 3));
    SecondsLabel = new QLabel(this);
    SecondsLabel->setObjectName(QStringLiteral("OtpSecondsLabel"));
    UseButton = NewButton(this, "OtpUseButton", QStringLiteral("使用(&U)"));
    UseButton->setToolTip(QStringLiteral("显示下一个密码并把计数器加一（随条目保存）"));
    StateLabel = new QLabel(this);
    StateLabel->setObjectName(QStringLiteral("OtpStateLabel"));
    StateLabel->setWordWrap(true);
    SetupButton = NewButton(this, "OtpSetupButton", QStringLiteral("设置…"));
    QrButton = NewButton(this, "OtpQrButton", QStringLiteral("显示二维码"));
    ClearButton = NewButton(this, "OtpClearButton", QStringLiteral("清除"));

    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(CodeLabel);
    codeRow->addWidget(CountdownBar, 1);
    codeRow->addWidget(SecondsLabel);
    codeRow->addWidget(UseButton);
    codeRow->addStretch(0);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(SetupButton);
    buttonRow->addWidget(QrButton);
    buttonRow->addWidget(ClearButton);
    buttonRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(codeRow);
    layout->addWidget(StateLabel);
    layout->addLayout(buttonRow);

    FTimer = new QTimer(this);
    FTimer->setInterval(kTickMs);
    connect(FTimer, &QTimer::timeout, this, &TOtpPanel::Tick);
    connect(UseButton, &QPushButton::clicked, this, &TOtpPanel::UseButtonClick);
    connect(SetupButton, &QPushButton::clicked, this, &TOtpPanel::SetupButtonClick);
    connect(QrButton, &QPushButton::clicked, this, &TOtpPanel::QrButtonClick);
    connect(ClearButton, &QPushButton::clicked, this, &TOtpPanel::ClearButtonClick);
    // Brings the controls in line with the default line before SetLine is called.
    Refresh();
}

TOtpPanel::~TOtpPanel() = default;

void TOtpPanel::SetLine(std::string_view Line)
{
    FLine = TSecretString(Line);
    // Both copies take the same value, so IsChanged reports false until an action replaces FLine.
    FSavedLine = FLine;
    Refresh();
}

void TOtpPanel::SetViewOnly()
{
    FViewOnly = true;
    Refresh();
}

void TOtpPanel::ChainTabOrder(QWidget* Before, QWidget* After)
{
    QWidget* previous = Before;
    for (QWidget* next : {static_cast<QWidget*>(UseButton), static_cast<QWidget*>(SetupButton),
                          static_cast<QWidget*>(QrButton), static_cast<QWidget*>(ClearButton), After}) {
        setTabOrder(previous, next);
        previous = next;
    }
}

void TOtpPanel::Refresh()
{
    FOtp = ReadEntryOtp(FLine.str());
    // Resetting the remembered second makes the next Tick redraw even within the same second, for
    // example right after 设置… replaced a time-based setting.
    FShownSecond = -1;
    const bool valid = FOtp.State == osValid;
    const bool totp = valid && FOtp.Setting.Kind == okTotp;
    CodeLabel->setVisible(valid);
    CountdownBar->setVisible(totp);
    SecondsLabel->setVisible(totp);
    UseButton->setVisible(valid && !totp);
    UseButton->setEnabled(!FViewOnly);
    SetupButton->setEnabled(!FViewOnly);
    // A malformed line can also be cleared; only a missing line leaves nothing to clear.
    ClearButton->setEnabled(!FViewOnly && FOtp.State != osNone);
    // The QR code needs a parsed setting but changes nothing, so view-only mode does not disable
    // it.
    QrButton->setEnabled(valid);
    StateLabel->setStyleSheet(FOtp.State == osMalformed ? QStringLiteral("color: #b00020;") : QString());
    switch (FOtp.State) {
    case osNone:
        StateLabel->setText(FViewOnly ? QStringLiteral("未设置。")
                                      : QStringLiteral("未设置：网站给出的两步验证密钥或二维码可以保存在这里。"));
        break;
    case osMalformed:
        StateLabel->setText(QStringLiteral("备注中的一次性密码设置有误：%1。它原样保留，直到重新设置或清除。")
                                .arg(QString::fromStdString(OtpFaultTextZh(FOtp.Fault))));
        break;
    case osValid:
        StateLabel->setText(DescribeOtpSetting(FOtp.Setting));
        break;
    }
    if (totp) {
        // Tick sets the bar to the seconds left, so with a Period of 30 and 12 seconds left the
        // bar stands at 12 of 30.
        CountdownBar->setRange(0, FOtp.Setting.Period);
        Tick();
    } else if (valid) {
        // A counter-based code is shown only when it is used.
        CodeLabel->setText(QString(FOtp.Setting.Digits, QChar(0x2022)));
    }
    if (valid) // as wide as a code, so 使用 does not move when one shows
        CodeLabel->setMinimumWidth(CodeLabel->fontMetrics().horizontalAdvance(Grouped(std::string(FOtp.Setting.Digits, '0'))));
    // The clock runs only for a time-based setting on a visible panel; any other state stops it.
    if (totp && isVisible())
        FTimer->start();
    else
        FTimer->stop();
}

void TOtpPanel::Tick()
{
    // Guards against a tick arriving after Refresh switched to another kind of setting.
    if (FOtp.State != osValid || FOtp.Setting.Kind != okTotp)
        return;
    const int64_t now = OtpClockNow();
    // With four ticks a second, three of every four find the same second and return without
    // redrawing.
    if (now == FShownSecond)
        return;
    FShownSecond = now;
    try {
        const TOtpCode code = OtpCodeAt(FOtp.Setting, now);
        ShowCode(code.Code);
        const int left = OtpSecondsLeft(code, now);
        CountdownBar->setValue(left);
        // The field width of 2 pads single digits with a space, so the label keeps its width from
        // 10 down to 1.
        SecondsLabel->setText(QStringLiteral("还剩 %1 秒").arg(left, 2));
    } catch (const EOtpUriError& e) {
        // Not for a setting ParseOtpUri took; shown rather than hidden should it happen.
        CodeLabel->setText(QString());
        StateLabel->setText(QString::fromStdString(OtpFaultTextZh(e.Fault())));
    }
}

void TOtpPanel::ShowCode(const std::string& Code)
{
    CodeLabel->setText(Grouped(Code));
}

void TOtpPanel::showEvent(QShowEvent* Event)
{
    QGroupBox::showEvent(Event);
    Refresh();
}

void TOtpPanel::hideEvent(QHideEvent* Event)
{
    FTimer->stop();
    QGroupBox::hideEvent(Event);
}

void TOtpPanel::UseButtonClick()
{
    // Works on a copy: UseHotp advances the counter in it and returns the code. On failure the
    // copy is wiped and FLine keeps its old counter.
    std::string line(FLine.str());
    std::string code;
    try {
        code = UseHotp(line);
    } catch (const EOtpUriError& e) {
        WipeString(line);
        ShowWarning(this, QStringLiteral("无法取得下一个密码：%1。").arg(QString::fromStdString(OtpFaultTextZh(e.Fault()))));
        return;
    }
    FLine = TSecretString(std::move(line));
    // Refresh puts the placeholder back for a counter-based setting, so the code is shown after
    // it. FLine now differs from FSavedLine, so IsChanged reports true.
    Refresh();
    ShowCode(code);
}

void TOtpPanel::SetupButtonClick()
{
    std::string issuer;
    std::string account;
    // Without a label source, issuer and account stay empty.
    if (FLabelSource)
        FLabelSource(issuer, account);
    TSecretString uri;
    // A cancelled setup leaves FLine as it was.
    if (!ShowOtpSetupForm(issuer, account, uri))
        return;
    FLine = std::move(uri);
    Refresh();
}

void TOtpPanel::QrButtonClick()
{
    if (FOtp.State != osValid)
        return;
    const TOtpSetting& s = FOtp.Setting;
    QString caption = QString::fromStdString(s.Issuer);
    // The separator appears only when both parts exist: "Issuer：Account", or just the one that is
    // present.
    if (!s.Issuer.empty() && !s.Account.empty())
        caption += QStringLiteral("：");
    caption += QString::fromStdString(s.Account);
    ShowOtpQrForm(FLine, caption);
}

void TOtpPanel::ClearButtonClick()
{
    if (!AskConfirmation(this, QStringLiteral("清除这个条目的一次性密码设置吗？\r保存条目后，密钥就从密码箱中删除了；"
                                              "请确认还能从别处取得第二重验证的密码。")))
        return;
    // FSavedLine is left alone, so the panel counts as changed until the entry is saved.
    FLine.Clear();
    Refresh();
}
