// Locking and the notification area on the real window: the lock command, minimizing with and
// without a password, idle locking with a clock the test moves, the desktop's session lock, the
// balloon shown once, the desktop without a notification area, stay on top and transparency,
// and the window's bounds kept across runs.
#include "gui/MainFormFixture.h"
#include "services/qt/LeaveChecker.h"
#include "services/qt/SecretClipboard.h"
#include "services/qt/SessionLockWatcher.h"
#include "ui/components/Splitter.h"

#include <QClipboard>
#include <QDBusMessage>
#include <QMenu>
#include <QProcess>
#include <QScreen>
#include <QSplitterHandle>
#include <QStackedWidget>

namespace {

class MainLockTest : public TMainFormFixture {
protected:
    // The tray icon is made to count as available, so these tests run without a real notification
    // area; the test without one switches this off again after construction.
    MainLockTest() { TYarroTrayIcon::OverrideAvailable(true); }

    TYarroTrayIcon* Tray() const { return FForm->findChild<TYarroTrayIcon*>("YarroTrayIcon"); }
    QAction* TrayShowItem() const { return Action("TrayPopShowItem"); }
    // A click on the tray icon, answering the unlock dialog with Password when one comes up
    // ("" cancels it; so does a wrong password, after which the dialog waits for another);
    // answers whether a dialog came up.
    bool ClickTray(const QString& Password)
    {
        // The unlock dialog runs modally inside the tray click handler. So the answer is scheduled
        // on a zero timer that fires inside that modal loop, waits up to 2 s for a modal widget
        // and acts only if that widget is MinLockForm.
        bool asked = false;
        QTimer timer;
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = nullptr;
            if (!QTest::qWaitFor([&modal] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 2000) ||
                modal->objectName() != "MinLockForm")
                return;
            asked = true;
            AnswerUnlock(modal, Password);
        });
        timer.start(0);
        // The emit returns only after the slot, and any dialog it opened, has finished.
        emit Tray()->Click();
        // If no dialog came up the timer may not have fired yet; stopping it keeps it from firing
        // into a later step.
        timer.stop();
        return asked;
    }
    static void AnswerUnlock(QWidget* Form, const QString& Password)
    {
        // A wrong password leaves the dialog open. An empty one types nothing. In both cases the
        // dialog is still the active modal widget and is closed with Cancel.
        if (!Password.isEmpty()) {
            Type(Form, "PasswordEdit", Password);
            Click(Form, "OkButton");
        }
        if (QApplication::activeModalWidget() == Form)
            Click(Form, "CancelButton");
    }
    // Each check needs all three states to agree, so a half-restored window fails both Shown and
    // Hidden.
    bool Shown() const { return FForm->isVisible() && FForm->isEnabled() && !FForm->AppMinimized(); }
    bool Hidden() const { return !FForm->isVisible() && !FForm->isEnabled() && FForm->AppMinimized(); }
};

TEST_F(MainLockTest, LockCommandAndUnlockWithTheRightPassword)
{
    OpenForm(NewFilledBox());
    // MinLock is off, so only the lock command itself can require the password.
    AppOptionsMgr().SetValues(AppOpt::MinLock, false);
    // Nothing is hidden yet, so the tray's show item is disabled.
    EXPECT_FALSE(TrayShowItem()->isEnabled());
    KeyToWindow(Qt::Key_F4);
    EXPECT_TRUE(Hidden());
    // F4 sets ForceMinLock even with the MinLock option off.
    EXPECT_TRUE(FForm->ForceMinLock());
    EXPECT_TRUE(TrayShowItem()->isEnabled());

    FMessages.Clear();
    // "Secret" differs from the box password "secret" only in case and is rejected with one
    // message; the window stays hidden.
    EXPECT_TRUE(ClickTray("Secret"));
    EXPECT_EQ(FMessages.Texts(), QStringList{"对不起，您输入的登录密码不正确。"});
    EXPECT_TRUE(Hidden());
    EXPECT_TRUE(ClickTray("")); // cancelled: stays locked
    EXPECT_TRUE(Hidden());
    EXPECT_TRUE(FForm->ForceMinLock());
    EXPECT_TRUE(ClickTray("secret"));
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(FForm->ForceMinLock());
    EXPECT_FALSE(TrayShowItem()->isEnabled());
    EXPECT_FALSE(ClickTray("secret")) << "a click while shown does nothing";
}

TEST_F(MainLockTest, MinimizingAsksForThePasswordOnlyWhenMinLockIsOn)
{
    OpenForm(NewFilledBox());
    // Esc hides the window both times. The tray click asks for the password only with MinLock on,
    // and ForceMinLock stays false because this was not the lock command.
    for (const bool minLock : {false, true}) {
        AppOptionsMgr().SetValues(AppOpt::MinLock, minLock);
        KeyToWindow(Qt::Key_Escape); // EscToMin is on by default
        ASSERT_TRUE(Hidden()) << minLock;
        EXPECT_FALSE(FForm->ForceMinLock());
        EXPECT_EQ(ClickTray("secret"), minLock);
        EXPECT_TRUE(Shown()) << minLock;
    }
    // The title bar's minimize hides into the tray as well.
    AppOptionsMgr().SetValues(AppOpt::MinLock, false);
    FForm->showMinimized();
    // The hide follows the window state change rather than happening inside showMinimized, hence
    // the wait.
    EXPECT_TRUE(QTest::qWaitFor([this] { return Hidden(); }, 2000));
    // The tray's show item brings the window back in its normal state, not minimized.
    TrayShowItem()->trigger();
    EXPECT_TRUE(Shown());
    EXPECT_FALSE(FForm->isMinimized());

    // With EscToMin off, Esc leaves the window shown.
    AppOptionsMgr().SetValues(AppOpt::EscToMin, false);
    KeyToWindow(Qt::Key_Escape);
    EXPECT_TRUE(Shown());
}

TEST_F(MainLockTest, TheEscAfterAnEscThatClosedAMenuNeitherHidesNorLocks)
{
    OpenForm(NewFilledBox());
    AppOptionsMgr().SetValues(AppOpt::MinLock, true);
    for (const char* name : {"ListViewPopupMenu", "TreeViewPopupMenu"}) {
        auto* menu = Child<QMenu>(FForm.get(), name);
        menu->popup(FForm->mapToGlobal(QPoint(50, 50)));
        // Waits until the popup is really on screen, so the Esc below goes to the menu.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu)) << name;
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible()) << name;
        KeyToWindow(Qt::Key_Escape); // the extra one, at once
        EXPECT_TRUE(Shown()) << name;
        EXPECT_TRUE(DbFileMgr.PasswordHeld()) << "not locked";
        FClock += 1000; // a second later Esc is meant
        KeyToWindow(Qt::Key_Escape);
        // Once the second has passed, Esc hides the window, and with MinLock on the restore asks
        // for the password.
        EXPECT_TRUE(Hidden()) << name;
        EXPECT_TRUE(ClickTray("secret"));
        ASSERT_TRUE(Shown());
    }
}

TEST_F(MainLockTest, TheBalloonIsShownOnce)
{
    OpenForm(NewFilledBox());
    AppOptionsMgr().SetValues(AppOpt::MinLock, false);
    // Precondition: the option that shows the balloon is on.
    ASSERT_TRUE(AppOptionsMgr().ReadBoolean(AppOpt::PromptMinToTray));
    // The first hide shows the balloon and turns the option off, so the second hide shows none.
    FForm->MinimizeToTray();
    EXPECT_EQ(Tray()->BalloonCount(), 1);
    EXPECT_EQ(Tray()->LastBalloonTitle(), "提示");
    EXPECT_EQ(Tray()->LastBalloonText(), "点击此处图标即可再次打开密码箱窗口。");
    EXPECT_FALSE(AppOptionsMgr().ReadBoolean(AppOpt::PromptMinToTray));
    // MinLock is off, so the click restores the window without a dialog.
    ClickTray("");
    FForm->MinimizeToTray();
    EXPECT_EQ(Tray()->BalloonCount(), 1);
    // Turned back on for later tests.
    AppOptionsMgr().SetValues(AppOpt::PromptMinToTray, true);
}

TEST_F(MainLockTest, IdleTimeLocksOnlyWithAutoLock)
{
    OpenForm(NewFilledBox());
    AppOptionsMgr().SetValues(AppOpt::MinLock, false);
    AppOptionsMgr().SetValues(AppOpt::AutoLockMinutes, 5);
    FForm->ApplyOptions();
    auto* checker = FForm->findChild<TLeaveChecker*>();
    ASSERT_NE(checker, nullptr);
    // 5 minutes give an interval of 5 × 60 × 1000 = 300000.
    EXPECT_EQ(checker->Interval(), 300000);
    EXPECT_TRUE(checker->Enabled());

    for (const bool autoLock : {false, true}) {
        AppOptionsMgr().SetValues(AppOpt::AutoLock, autoLock);
        QTest::keyClick(List(), Qt::Key_Down); // activity, dated by the last tick
        // FClock is moved by exactly the interval, which is not yet idle for long enough.
        FClock += 300000;
        checker->TimerTimer();
        EXPECT_TRUE(Shown()) << "exactly five minutes are not more than five";
        // One more unit goes past the limit; only with AutoLock on does the window hide and lock.
        FClock += 1;
        checker->TimerTimer();
        EXPECT_EQ(FForm->AppMinimized(), autoLock);
        EXPECT_EQ(FForm->ForceMinLock(), autoLock);
        if (autoLock) {
            EXPECT_TRUE(ClickTray("secret")) << "the restore asks for the password";
        }
        QTest::keyClick(List(), Qt::Key_Down); // back
    }
    // AutoLock is off again for later tests.
    AppOptionsMgr().SetValues(AppOpt::AutoLock, false);
}

TEST_F(MainLockTest, SessionLockLocksAndClearsACopiedPassword)
{
    OpenForm(NewFilledBox());
    // A password is on the clipboard before the session lock arrives.
    TSecretClipboard::Shared().CopySecret("kopiert");
    auto* watcher = FForm->findChild<TSessionLockWatcher*>();
    ASSERT_NE(watcher, nullptr);
    // The watcher's signal is emitted directly, in place of a desktop lock.
    emit watcher->Locked();
    EXPECT_TRUE(Hidden());
    EXPECT_TRUE(FForm->ForceMinLock());
    // The lock also clears the copied password.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    EXPECT_TRUE(ClickTray("secret"));
    EXPECT_TRUE(Shown());
}

// The desktop's own signals on a bus of the test's own: each way of saying "locked" is heard.
TEST(SessionLockWatcherTest, HearsTheDesktopsSignals)
{
    QProcess daemon;
    // A private session bus; with --print-address the daemon writes its address as the first line
    // of output.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        GTEST_SKIP() << "no dbus-daemon to run a private bus";
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    {
        // Two named connections on that bus: the watcher listens on one and the test sends on the
        // other, so the signals come from another sender.
        QDBusConnection bus = QDBusConnection::connectToBus(address, "watched");
        QDBusConnection sender = QDBusConnection::connectToBus(address, "sender");
        ASSERT_TRUE(bus.isConnected());
        // The same connection is passed for both of the watcher's connection arguments.
        TSessionLockWatcher watcher(nullptr, bus, bus);
        int locked = 0;
        QObject::connect(&watcher, &TSessionLockWatcher::Locked, [&] { ++locked; });
        auto send = [&](const QString& Path, const QString& Interface, const QString& Name, const QVariantList& Args) {
            QDBusMessage signal = QDBusMessage::createSignal(Path, Interface, Name);
            signal.setArguments(Args);
            sender.send(signal);
            // 100 ms lets each signal be delivered and handled before the next one is sent.
            QTest::qWait(100);
        };
        const QVariantMap sessionInactive{{"SessionIsActive", false}};
        // Six signals, of which four mean locked: both ActiveChanged true signals, PrepareForSleep
        // true, and SessionIsActive false from the session manager. ActiveChanged false and
        // PrepareForSleep false must not count.
        send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {true});
        send("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged", {false});
        send("/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged", {true});
        send("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {true});
        send("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep", {false});
        send("/org/gnome/SessionManager", "org.freedesktop.DBus.Properties", "PropertiesChanged",
             {"org.gnome.SessionManager", sessionInactive, QStringList()});
        EXPECT_EQ(locked, 4);
    }
    // The named connections are dropped once the watcher is gone, before the daemon is killed.
    QDBusConnection::disconnectFromBus("watched");
    QDBusConnection::disconnectFromBus("sender");
    daemon.kill();
    daemon.waitForFinished();
}

TEST_F(MainLockTest, WithoutANotificationAreaTheWindowMinimizesAndCanComeBack)
{
    // Set before OpenForm, so the form is built with no tray to hide into.
    TYarroTrayIcon::OverrideAvailable(false);
    OpenForm(NewFilledBox());
    auto* stack = Child<QStackedWidget>(FForm.get(), "CentralStack");
    Action("MinLockAction")->trigger();
    EXPECT_TRUE(FForm->isVisible()) << "never hidden with no way back";
    EXPECT_TRUE(FForm->isMinimized());
    EXPECT_TRUE(FForm->AppMinimized());
    // The lock cover replaces the content while the window is minimized.
    EXPECT_EQ(stack->currentWidget()->objectName(), "LockCover");
    EXPECT_EQ(Tray()->BalloonCount(), 0);

    // The desktop restores it: the password first; a wrong one minimizes it again.
    for (const QString& password : {QString("wrong"), QString("secret")}) {
        // The first pass answers wrong, after which the window is minimized again. The second pass
        // restores it again and answers right.
        FForm->showNormal(); // the dialog comes once the state change is over
        WhenModalShown([password](QWidget* form) { AnswerUnlock(form, password); });
        QTest::qWait(100);
    }
    EXPECT_FALSE(FForm->isMinimized());
    EXPECT_FALSE(FForm->AppMinimized());
    EXPECT_TRUE(FForm->isEnabled());
    EXPECT_EQ(stack->currentWidget()->objectName(), "ContentPage");
    // One error message, from the wrong attempt.
    EXPECT_EQ(FMessages.Texts(), QStringList{"对不起，您输入的登录密码不正确。"});

    // A plain minimize (Esc) minimizes the same way; the password is due only with "MinLock".
    for (const bool minLock : {false, true}) {
        SCOPED_TRACE(minLock);
        AppOptionsMgr().SetValues(AppOpt::MinLock, minLock);
        KeyToWindow(Qt::Key_Escape); // EscToMin is on by default
        EXPECT_TRUE(FForm->isVisible());
        EXPECT_TRUE(FForm->isMinimized());
        // The cover is shown only when the restore will ask for the password.
        EXPECT_EQ(stack->currentWidget()->objectName(), minLock ? "LockCover" : "ContentPage");
        bool asked = false;
        FForm->showNormal(); // the dialog comes once the state change is over
        if (minLock)
            WhenModalShown([&asked](QWidget* form) {
                asked = true;
                Type(form, "PasswordEdit", "secret");
                Click(form, "OkButton");
            });
        QTest::qWait(100);
        EXPECT_EQ(asked, minLock);
        EXPECT_FALSE(FForm->isMinimized());
        EXPECT_FALSE(FForm->AppMinimized());
        EXPECT_EQ(stack->currentWidget()->objectName(), "ContentPage");
    }
}

TEST_F(MainLockTest, StayOnTopAndTransparency)
{
    OpenForm(NewFilledBox());
    EXPECT_FALSE(FForm->StayOnTopChecked());
    // F6 toggles stay on top.
    KeyToWindow(Qt::Key_F6);
    EXPECT_TRUE(FForm->StayOnTopChecked());
    EXPECT_TRUE(FForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(FForm->isVisible());
    FForm->SetStayOnTop(false);
    EXPECT_FALSE(Action("StayOnTopAction")->isChecked());
    EXPECT_FALSE(FForm->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    FForm->SetTransparent(true);
    // Transparent means opacity 0.0 and opaque means 1.0, with no value in between.
    EXPECT_EQ(FForm->windowOpacity(), 0.0);
    FForm->SetTransparent(false);
    EXPECT_EQ(FForm->windowOpacity(), 1.0);

    // A pinned editor: the window goes transparent and on top while it is open, opaque again
    // when it closes, still on top; the next editor starts pinned.
    SelectFolder(4);
    double opacityWhilePinned = -1;
    // The editor's own StayOnTop action is triggered while the editor is open.
    WhenModalShown([&](QWidget* editor) {
        editor->findChild<QAction*>("StayOnTopAction")->trigger();
        opacityWhilePinned = FForm->windowOpacity();
        Click(editor, "CancelButton");
    });
    Action("AddItemAction")->trigger();
    EXPECT_EQ(opacityWhilePinned, 0.0);
    EXPECT_EQ(FForm->windowOpacity(), 1.0);
    // Pinning in the editor left the main window's stay on top checked.
    EXPECT_TRUE(FForm->StayOnTopChecked());
    bool startsPinned = false;
    WhenModalShown([&](QWidget* editor) {
        startsPinned = editor->findChild<QAction*>("StayOnTopAction")->isChecked();
        Click(editor, "CancelButton");
    });
    Action("AddItemAction")->trigger();
    EXPECT_TRUE(startsPinned);
}

TEST_F(MainLockTest, BoundsAndTreeWidthAcrossRuns)
{
    const std::string box = NewFilledBox();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The fallback bounds: 640×480, centred on the primary screen.
    const QRect centred((screen.width() - 640) / 2, (screen.height() - 480) / 2, 640, 480);
    // Right and Bottom are edges, so 10..410 by 20..320 gives 400×300. Cases: not saved gives the
    // centred bounds and tree width 150; a 5000-pixel box or an inverted one (right 200 left of
    // left 300) also falls back to centred; a ContentWidth of 0 or -5 falls back to 150.
    struct {
        bool Save;
        int Left, Top, Right, Bottom, ContentWidth;
        QRect Expected;
        int Tree;
    } const cases[] = {
        {false, 10, 20, 410, 320, 200, centred, 150},
        {true, 10, 20, 410, 320, 200, QRect(10, 20, 400, 300), 200},
        {true, 0, 0, 5000, 5000, 0, centred, 150},
        {true, 300, 300, 200, 400, -5, centred, 150},
    };
    for (const auto& c : cases) {
        TAppOptionsMgr& o = AppOptionsMgr();
        o.SetValues(AppOpt::SaveWinSize, c.Save);
        o.SetValues(AppOpt::WinLeft, c.Left);
        o.SetValues(AppOpt::WinTop, c.Top);
        o.SetValues(AppOpt::WinRight, c.Right);
        o.SetValues(AppOpt::WinBottom, c.Bottom);
        o.SetValues(AppOpt::ContentWidth, c.ContentWidth);
        OpenForm(box);
        EXPECT_EQ(FForm->geometry(), c.Expected) << c.Left << "," << c.Right;
        EXPECT_EQ(Child<QWidget>(FForm.get(), "ContentPanel")->width(), c.Tree);
        // Destroying the form is the exit that writes the bounds and tree width.
        FForm.reset();
        // Saved on exit whatever "SaveWinSize" says.
        EXPECT_EQ(o.ReadInteger(AppOpt::WinLeft), c.Expected.left());
        // The stored right edge is left plus width, e.g. 10 + 400 = 410.
        EXPECT_EQ(o.ReadInteger(AppOpt::WinRight), c.Expected.left() + c.Expected.width());
        EXPECT_EQ(o.ReadInteger(AppOpt::ContentWidth), c.Tree);
    }

    // A maximized window comes back as a normal one covering the work area; a double click on
    // the splitter gives the tree its default width.
    OpenForm(box);
    auto* splitter = Child<TYarroSplitter>(FForm.get(), "Splitter");
    // A double click on the handle puts the tree back from 260 to its default of 150.
    splitter->setSizes({260, 300});
    QTest::mouseDClick(splitter->handle(1), Qt::LeftButton);
    EXPECT_EQ(splitter->sizes().value(0), 150);
    // Closed while maximized, the stored bounds are the work area's: left is its left edge and
    // bottom is top plus height.
    FForm->showMaximized();
    FForm.reset();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(AppOptionsMgr().ReadInteger(AppOpt::WinLeft), work.left());
    EXPECT_EQ(AppOptionsMgr().ReadInteger(AppOpt::WinBottom), work.top() + work.height());
    // Back to the default for later tests.
    AppOptionsMgr().SetValues(AppOpt::SaveWinSize, false);
}

} // namespace
