/*
 * Tests TSecretClipboard against a clock the fixture owns. Each test starts with the system
 * clipboard cleared and a board that reads FNow. Tick advances FNow and calls TimerTimer directly,
 * so the clearing delays are checked without real waiting. The cases cover secrets that carry the
 * password-manager hint and go after 20000 ms or their own shorter lifetime, text the user copied
 * since, plain copies, and immediate clearing. A fake board with a selection checks that the
 * clipboard and the selection are each cleared only while they still hold the secret.
 */
#include "services/qt/SecretClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <gtest/gtest.h>

#include <memory>

namespace {

class SecretClipboardTest : public ::testing::Test {
protected:
    SecretClipboardTest()
    {
        // Clearing first means no text left over from an earlier test is taken for ours.
        QGuiApplication::clipboard()->clear();
        FBoard = std::make_unique<TSecretClipboard>(nullptr, [this] { return FNow; });
    }

    // Advances the clock by Ms and lets the timer tick.
    void Tick(uint32_t Ms)
    {
        FNow += Ms;
        FBoard->TimerTimer();
    }

    static QString ClipboardText() { return QGuiApplication::clipboard()->text(); }

    // This start is 4096 ms before the 32-bit clock wraps, so the first Tick(19999) wraps FNow to
    // 15903. The delay tests pass only if that still counts as 19999 ms elapsed.
    uint32_t FNow = 0xFFFFF000u; // close to the wrap, which must do no harm
    std::unique_ptr<TSecretClipboard> FBoard;
};

TEST_F(SecretClipboardTest, SecretIsMarkedAndClearedAfterTheDelay)
{
    FBoard->CopySecret(QStringLiteral("s3cret密码"));
    const QMimeData* Data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(Data, nullptr);
    EXPECT_EQ(Data->text(), QStringLiteral("s3cret密码"));
    EXPECT_EQ(Data->data("x-kde-passwordManagerHint"), QByteArray("secret"));

    // 19999 ms keeps the secret and one more millisecond clears it, so the default delay is
    // exactly 20000 ms.
    Tick(19999);
    EXPECT_EQ(ClipboardText(), QStringLiteral("s3cret密码"));
    EXPECT_TRUE(FBoard->HasPendingSecret());
    Tick(1);
    EXPECT_TRUE(ClipboardText().isEmpty());
    EXPECT_FALSE(FBoard->HasPendingSecret());
}

TEST_F(SecretClipboardTest, WhatTheUserCopiedSinceIsLeftAlone)
{
    FBoard->CopySecret(QStringLiteral("pw"));
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's own text"));
    Tick(20000);
    EXPECT_EQ(ClipboardText(), QStringLiteral("the user's own text"));
    EXPECT_FALSE(FBoard->HasPendingSecret());
}

TEST_F(SecretClipboardTest, ANewerSecretRestartsTheDelay)
{
    FBoard->CopySecret(QStringLiteral("first"));
    // Timed from the second copy: 15000 ms later it is still there, and at 15000 + 5000 it goes,
    // although 35000 ms have passed since the first copy.
    Tick(15000);
    FBoard->CopySecret(QStringLiteral("second"));
    Tick(15000);
    EXPECT_EQ(ClipboardText(), QStringLiteral("second"));
    Tick(5000);
    EXPECT_TRUE(ClipboardText().isEmpty());
}

TEST_F(SecretClipboardTest, AShortLivedSecretGoesAtItsOwnTimeButNeverLaterThanTheDelay)
{
    // A lifetime below the delay wins (gone at 7000 ms); one above it (90000) is cut to the 20000
    // ms delay. A later ordinary secret does not inherit the short lifetime.
    FBoard->CopySecret(QStringLiteral("123456"), 7000);
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"), QByteArray("secret"));
    Tick(6999);
    EXPECT_EQ(ClipboardText(), QStringLiteral("123456"));
    Tick(1);
    EXPECT_TRUE(ClipboardText().isEmpty());

    FBoard->CopySecret(QStringLiteral("654321"), 90000);
    Tick(19999);
    EXPECT_EQ(ClipboardText(), QStringLiteral("654321"));
    Tick(1);
    EXPECT_TRUE(ClipboardText().isEmpty());
    // The next ordinary secret waits the whole delay again.
    FBoard->CopySecret(QStringLiteral("pw"));
    Tick(7000);
    EXPECT_EQ(ClipboardText(), QStringLiteral("pw"));
}

TEST_F(SecretClipboardTest, PlainTextIsNotMarkedAndStays)
{
    FBoard->CopySecret(QStringLiteral("pw"));
    // A plain copy replaces the pending secret, so nothing is left to clear and the text survives
    // any delay.
    FBoard->CopyPlain(QStringLiteral("https://example.org"));
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasFormat("x-kde-passwordManagerHint"));
    EXPECT_FALSE(FBoard->HasPendingSecret());
    Tick(60000);
    EXPECT_EQ(ClipboardText(), QStringLiteral("https://example.org"));
}

TEST_F(SecretClipboardTest, PendingSecretClearedAtOnceOnRequest)
{
    // The delay is in milliseconds and cannot go below 1000.
    FBoard->SetClearDelay(5); // stored as the one-second minimum
    EXPECT_EQ(FBoard->ClearDelay(), 1000);
    FBoard->CopySecret(QStringLiteral("pw"));
    FBoard->ClearPendingSecret();
    EXPECT_TRUE(ClipboardText().isEmpty());

    QGuiApplication::clipboard()->setText(QStringLiteral("other"));
    FBoard->ClearPendingSecret(); // nothing of ours is pending: the user's text stays
    EXPECT_EQ(ClipboardText(), QStringLiteral("other"));
    // Clear at exit removes only what this board put there, and a plain copy counts as ours.
    FBoard->Clear();
    EXPECT_EQ(ClipboardText(), QStringLiteral("other")) << "not even at exit";
    FBoard->CopyPlain(QStringLiteral("https://example.org"));
    FBoard->Clear();
    EXPECT_TRUE(ClipboardText().isEmpty()) << "what we put there goes at exit";
}

// A board with a selection, which the offscreen platform lacks.
class TFakeBoard : public TClipboardBoard {
public:
    // Claims a selection, so the board also writes and clears the selection mode, which the
    // offscreen platform cannot.
    bool HasSelection() const override { return true; }
    QString Text(QClipboard::Mode Mode) const override { return Mode == QClipboard::Clipboard ? Board : Selection; }
    // Records the text and the secret flag separately for the clipboard and the selection; Clear
    // empties only the text.
    void Set(QClipboard::Mode Mode, const QString& Text, bool Secret) override
    {
        (Mode == QClipboard::Clipboard ? Board : Selection) = Text;
        (Mode == QClipboard::Clipboard ? BoardSecret : SelectionSecret) = Secret;
    }
    void Clear(QClipboard::Mode Mode) override { (Mode == QClipboard::Clipboard ? Board : Selection).clear(); }
    QString Board, Selection;
    bool BoardSecret = false, SelectionSecret = false;
};

// Each of the clipboard and the selection is cleared only while it still holds our secret, after
// the delay and on lock alike.
TEST_F(SecretClipboardTest, EachSelectionIsClearedOnlyWhileItHoldsOurSecret)
{
    struct TCase {
        const char* Name;
        const char* UserBoard;     // what another program put on the clipboard meanwhile, or null
        const char* UserSelection; // the same for the selection
    };
    const TCase cases[] = {
        {"ours on both", nullptr, nullptr},
        {"replaced on the clipboard only", "mine", nullptr},
        {"replaced on the selection only", nullptr, "selected"},
        {"replaced on both", "mine", "selected"},
    };
    // Every case runs twice: cleared by the timer at the 20000 ms delay and cleared at once as on
    // lock.
    for (const bool onLock : {false, true}) {
        for (const TCase& c : cases) {
            const std::string what = std::string(c.Name) + (onLock ? ", on lock" : ", after the delay");
            TFakeBoard fake;
            FBoard->SetBoard(&fake);
            FBoard->CopySecret(QStringLiteral("pw"));
            EXPECT_EQ(fake.Board, QStringLiteral("pw")) << what;
            EXPECT_EQ(fake.Selection, QStringLiteral("pw")) << what;
            EXPECT_TRUE(fake.BoardSecret && fake.SelectionSecret) << what;
            // Another program's text is written without the secret flag, replacing ours on that
            // side only.
            if (c.UserBoard)
                fake.Set(QClipboard::Clipboard, QString::fromUtf8(c.UserBoard), false);
            if (c.UserSelection)
                fake.Set(QClipboard::Selection, QString::fromUtf8(c.UserSelection), false);
            if (onLock)
                FBoard->ClearPendingSecret();
            else
                Tick(20000);
            // A replaced side keeps the user's text, and a side still holding our secret ends
            // empty.
            EXPECT_EQ(fake.Board, QString::fromUtf8(c.UserBoard ? c.UserBoard : "")) << what;
            EXPECT_EQ(fake.Selection, QString::fromUtf8(c.UserSelection ? c.UserSelection : "")) << what;
            EXPECT_FALSE(FBoard->HasPendingSecret()) << what;
            // Detaches the fake before it goes out of scope at the end of the iteration, so the
            // board does not keep pointing at it.
            FBoard->SetBoard(nullptr);
        }
    }
}

} // namespace
