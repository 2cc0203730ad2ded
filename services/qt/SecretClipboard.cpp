/*
 * Keeps at most one pending secret on the clipboard. CopySecret puts the text on the board, and on
 * the selection where there is one. It then keeps a private copy, notes the tick, and starts a
 * one-second timer. TimerTimer clears the secret once its delay has passed. All clearing goes
 * through ClearWhereHeld, which compares each board's current text with the kept copy, clears only
 * matches, and on Wayland falls back on wl-copy when the desktop refused. Kept copies are zeroed
 * before release, and Board() is the desktop clipboard unless a TClipboardBoard has been set.
 */
#include "services/qt/SecretClipboard.h"

#include "platform/Wipe.h"
#include "services/RunCommand.h"
#include "services/TickCount.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include <algorithm>

namespace {

const char* const kSecretHintFormat = "x-kde-passwordManagerHint";

// A shared buffer is detached first. The zeroing then hits this string's own buffer and leaves
// other QStrings sharing the text intact.
void WipeQString(QString& Text)
{
    if (!Text.isEmpty() && !Text.isDetached())
        Text.detach();
    SecureZero(Text.data(), static_cast<std::size_t>(Text.size()) * sizeof(QChar));
    Text.clear();
}

QMimeData* NewMimeData(const QString& Text, bool Secret)
{
    auto* Data = new QMimeData;
    Data->setText(Text);
    if (Secret)
        Data->setData(kSecretHintFormat, QByteArrayLiteral("secret"));
    return Data;
}

bool IsWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

bool TClipboardBoard::HasSelection() const
{
    // The selection exists on X11 and some Wayland desktops only.
    return QGuiApplication::clipboard()->supportsSelection();
}

QString TClipboardBoard::Text(QClipboard::Mode Mode) const
{
    return QGuiApplication::clipboard()->text(Mode);
}

void TClipboardBoard::Set(QClipboard::Mode Mode, const QString& Text, bool Secret)
{
    QGuiApplication::clipboard()->setMimeData(NewMimeData(Text, Secret), Mode);
}

void TClipboardBoard::Clear(QClipboard::Mode Mode)
{
    QGuiApplication::clipboard()->clear(Mode);
}

TSecretClipboard::TSecretClipboard(QObject* AOwner, TTickSource Clock)
    : QObject(AOwner), FClock(Clock ? std::move(Clock) : TTickSource(&TickCount))
{
    FTimer = new QTimer(this);
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, [this] { TimerTimer(); });
}

TSecretClipboard::~TSecretClipboard()
{
    WipeQString(FSecret);
    WipeQString(FPlain);
}

TSecretClipboard& TSecretClipboard::Shared()
{
    // Parented to the application object, which deletes it.
    static TSecretClipboard* Instance = nullptr;
    if (!Instance)
        Instance = new TSecretClipboard(QCoreApplication::instance());
    return *Instance;
}

TClipboardBoard& TSecretClipboard::Board() const
{
    static TClipboardBoard desktop;
    // With no board set, a static desktop board serves every instance.
    return FBoard ? *FBoard : desktop;
}

void TSecretClipboard::SetBoard(TClipboardBoard* Value)
{
    FBoard = Value;
}

void TSecretClipboard::Put(const QString& Text, bool Secret)
{
    Board().Set(QClipboard::Clipboard, Text, Secret);
    // The selection is written only where the platform supports one.
    if (Board().HasSelection())
        Board().Set(QClipboard::Selection, Text, Secret);
}

void TSecretClipboard::CopySecret(const QString& Text)
{
    CopySecret(Text, FClearDelay);
}

void TSecretClipboard::CopySecret(const QString& Text, int ClearAfterMs)
{
    Put(Text, true);
    WipeQString(FSecret);
    WipeQString(FPlain);
    FSecret = Text;
    // Detaching keeps FSecret from sharing the caller's buffer, so later wipes zero only our copy.
    FSecret.detach();
    FCopiedAt = FClock();
    // For example, with FClearDelay 20000, a request of 30000 waits 20000. A negative request
    // becomes 0 and clears on the first tick.
    FPendingDelay = std::clamp(ClearAfterMs, 0, FClearDelay);
    FPending = true;
    FTimer->start();
}

void TSecretClipboard::CopyPlain(const QString& Text)
{
    Put(Text, false);
    // Whatever secret was pending is no longer on the clipboard.
    ForgetSecret();
    FPlain = Text;
}

void TSecretClipboard::Clear()
{
    // Only one of the two can be set: CopySecret wipes FPlain, and CopyPlain forgets the secret.
    if (FPending)
        ClearWhereHeld(FSecret);
    else if (!FPlain.isEmpty())
        ClearWhereHeld(FPlain);
    ForgetSecret();
    WipeQString(FPlain);
}

void TSecretClipboard::ClearPendingSecret()
{
    if (FPending)
        ClearWhereHeld(FSecret);
    ForgetSecret();
}

void TSecretClipboard::SetClearDelay(int Ms)
{
    // For example, 500 stores 1000.
    FClearDelay = Ms < 1000 ? 1000 : Ms;
}

void TSecretClipboard::SetClock(TTickSource Clock)
{
    FClock = Clock ? std::move(Clock) : TTickSource(&TickCount);
}

void TSecretClipboard::TimerTimer()
{
    if (!FPending) {
        FTimer->stop();
        return;
    }
    // Unsigned differences survive the tick count's wrap.
    if (static_cast<uint32_t>(FClock() - FCopiedAt) < static_cast<uint32_t>(FPendingDelay))
        return;
    ClearPendingSecret();
}

void TSecretClipboard::ClearWhereHeld(const QString& Text)
{
    const bool selection = Board().HasSelection();
    // Both boards are checked before any clearing, so text the user copied since then is left
    // alone.
    const bool onBoard = Board().Text(QClipboard::Clipboard) == Text;
    const bool onSelection = selection && Board().Text(QClipboard::Selection) == Text;
    if (onBoard)
        Board().Clear(QClipboard::Clipboard);
    if (onSelection)
        Board().Clear(QClipboard::Selection);
    // Reading again after Clear shows whether the desktop really let go.
    const bool stillOnBoard = onBoard && Board().Text(QClipboard::Clipboard) == Text;
    const bool stillOnSelection = onSelection && Board().Text(QClipboard::Selection) == Text;
    if (!stillOnBoard && !stillOnSelection)
        return;
    // The desktop refused us (an unfocused window under Wayland): ask its own tool, for just the
    // ones that still hold our text.
    bool cleared = false;
    if (IsWayland() && FindInPath("wl-copy")) {
        // The && short-circuits, so only the boards that still hold the text are cleared, and a
        // failed first command skips the second.
        cleared = (!stillOnBoard || RunCommand({"wl-copy", "--clear"}) == 0) &&
                  (!stillOnSelection || RunCommand({"wl-copy", "--primary", "--clear"}) == 0);
    }
    // Never reset, so OnClearFailed runs at most once per instance.
    if (!cleared && !FFailureReported) {
        FFailureReported = true;
        if (FOnClearFailed)
            FOnClearFailed();
    }
}

void TSecretClipboard::ForgetSecret()
{
    WipeQString(FSecret);
    FPending = false;
    FTimer->stop();
}
