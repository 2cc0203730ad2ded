// Copies secrets (passwords, user names, account numbers) to the clipboard so that they do not
// stay there: the text is offered with the hint "x-kde-passwordManagerHint" = "secret", which
// clipboard managers honour by not keeping it, and it is cleared after a delay (20 s by default).
// The text goes to the clipboard and the selection; each of them is cleared only while it still
// holds what was put there, so what the user copied since is never touched.
//
// Under Wayland a window without focus may not change the clipboard (GNOME), so clearing there
// falls back on `wl-copy --clear` when it is installed; when nothing can clear it, OnClearFailed
// is called once per process so the program can say so.
//
// The delay is checked by a one-second timer against a tick source that tests replace.
// Everything here runs on the user-interface thread; no method raises.
#pragma once

#include <QClipboard>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class QTimer;

// Where the text goes: the desktop's clipboard, or a test's stand-in (the offscreen platform has
// no selection). Nothing here raises.
class TClipboardBoard {
public:
    virtual ~TClipboardBoard() = default;
    virtual bool HasSelection() const;
    virtual QString Text(QClipboard::Mode Mode) const;
    // Secret adds the hint that keeps clipboard managers from keeping the text.
    virtual void Set(QClipboard::Mode Mode, const QString& Text, bool Secret);
    virtual void Clear(QClipboard::Mode Mode);
};

class TSecretClipboard : public QObject {
    Q_OBJECT
public:
    using TTickSource = std::function<uint32_t()>;
    using TClearFailedEvent = std::function<void()>;

    static constexpr int DefaultClearDelay = 20000;

    // Clock defaults to the system's millisecond tick count.
    explicit TSecretClipboard(QObject* AOwner = nullptr, TTickSource Clock = TTickSource());
    ~TSecretClipboard() override;

    // The instance the windows share; created on first use, owned by the application object.
    static TSecretClipboard& Shared();

    // Puts Text on the clipboard and the selection, marked secret; clears each of them after
    // ClearDelay milliseconds if it still holds it. A later copy replaces the pending one.
    void CopySecret(const QString& Text);
    // The same for a secret that stops being of use sooner (a one-time code): cleared after
    // ClearAfterMs milliseconds or ClearDelay, whichever comes first.
    void CopySecret(const QString& Text, int ClearAfterMs);
    // Puts Text there as ordinary text (links, e-mail addresses); nothing is cleared later.
    void CopyPlain(const QString& Text);
    // Empties the clipboard and the selection where they still hold the last text put there,
    // secret or plain (at exit); the user's own text stays.
    void Clear();
    // Clears now where a secret of ours is still there (on lock), and forgets it.
    void ClearPendingSecret();

    int ClearDelay() const { return FClearDelay; }
    // Values below 1000 store 1000.
    void SetClearDelay(int Ms);
    // A secret of ours waits to be cleared.
    bool HasPendingSecret() const { return FPending; }
    void SetOnClearFailed(TClearFailedEvent Value) { FOnClearFailed = std::move(Value); }
    // The clock the delay is measured by; empty: the system's millisecond tick count.
    void SetClock(TTickSource Clock);
    // The board worked on; null: the desktop's clipboard. Not owned.
    void SetBoard(TClipboardBoard* Board);

    // The timer's tick: clears the pending secret when its time has come.
    void TimerTimer();

private:
    TClipboardBoard& Board() const;
    void Put(const QString& Text, bool Secret);
    void ClearWhereHeld(const QString& Text);
    void ForgetSecret();

    TTickSource FClock;
    TClipboardBoard* FBoard = nullptr;
    QTimer* FTimer = nullptr;
    QString FSecret;
    QString FPlain; // the last plain text put there, for Clear
    uint32_t FCopiedAt = 0;
    int FClearDelay = DefaultClearDelay;
    int FPendingDelay = DefaultClearDelay; // of the secret waiting now
    bool FPending = false;
    bool FFailureReported = false;
    TClearFailedEvent FOnClearFailed;
};
