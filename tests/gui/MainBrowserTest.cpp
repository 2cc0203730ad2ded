// The program serving paired browsers on its socket: only while a box is open and unlocked and
// 浏览器集成 is on; pairing and a site's first request answered in windows that leave the rest of
// the program usable; a browser's new entry shown in the list.
#include "gui/LinkTestClient.h"
#include "gui/MainFormFixture.h"
#include "services/LinkStore.h"
#include "services/PairingCode.h"
#include "services/qt/LinkSocketServer.h"
#include "ui/dialogs/BrowserPairFrm.h"
#include "ui/dialogs/BrowserSiteFrm.h"
#include "ui/main/BrowserLink.h"

#include <filesystem>
#include <sys/stat.h>

using nlohmann::json;

namespace {

// Gives each test a runtime folder of its own, so the socket path sits under the test's directory;
// the destructor puts the environment back.
class MainBrowserTest : public TMainFormFixture {
protected:
    MainBrowserTest()
    {
        // Forced on, so the window has a tray icon that UnlockFromTray can click.
        TYarroTrayIcon::OverrideAvailable(true);
        // A runtime folder of the test's own, so no test meets another's socket.
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // Keeps the earlier value, or its absence, so the destructor can either restore it or
        // unset it.
        FOldRuntime = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        std::filesystem::create_directory(FDir / "run");
        ::chmod((FDir / "run").c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", (FDir / "run").c_str(), 1);
    }
    ~MainBrowserTest() override
    {
        // The form goes first, while XDG_RUNTIME_DIR still points at the test's folder, and only
        // then is the variable restored.
        FForm.reset();
        if (FOldRuntime)
            ::setenv("XDG_RUNTIME_DIR", FOldRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }

    // A box with one web entry for www.example.com, the option on, the window open on it.
    void OpenServingForm()
    {
        NewOpenBox();
        TZmbNetItem item;
        item.FolderID = 1;
        item.Caption = "Example";
        item.UserName = "alice";
        item.Password = "pw-alice";
        item.Hyperlink = "https://www.example.com/login";
        item.SortCode = 10;
        // AddNetItem writes the new entry's id into FEntry, which the expected replies use.
        DbFileMgr.AddNetItem(item, FEntry);
        // The option is set before OpenForm, so the window serves from the moment it opens.
        AppOptionsMgr().SetValues(AppOpt::BrowserLink, true);
        OpenForm(DbFileMgr.FileName());
    }

    bool SocketThere() const
    {
        // symlink_status examines the path itself without following it; a missing path is simply
        // not a socket.
        const auto status = std::filesystem::symlink_status(FSocket);
        return std::filesystem::is_socket(status);
    }
    // A click on the tray icon answering the unlock dialog with the password.
    void UnlockFromTray()
    {
        // Queued with a zero timer because the tray click runs the unlock dialog's own modal loop.
        // The timer fires inside that loop and waits up to 2 s for the dialog; if none appears it
        // does nothing, and the next assertion fails.
        QTimer::singleShot(0, [] {
            QWidget* modal = nullptr;
            if (!QTest::qWaitFor([&modal] { return (modal = QApplication::activeModalWidget()) != nullptr; }, 2000))
                return;
            Type(modal, "PasswordEdit", QStringLiteral("secret"));
            Click(modal, "OkButton");
        });
        emit FForm->findChild<TYarroTrayIcon*>("YarroTrayIcon")->Click();
    }
    TBrowserPairForm* WaitForPairForm() const
    {
        // Polls for up to 3 s, since the window appears only after the server has handled the
        // message through the event loop. On timeout it returns null, for the caller's ASSERT_NE.
        if (!QTest::qWaitFor([this] { return FForm->BrowserLink()->PairForm() != nullptr; }, 3000))
            return nullptr;
        return static_cast<TBrowserPairForm*>(FForm->BrowserLink()->PairForm());
    }
    TBrowserSiteForm* WaitForSiteForm() const
    {
        if (!QTest::qWaitFor([this] { return FForm->BrowserLink()->SiteForm() != nullptr; }, 3000))
            return nullptr;
        return static_cast<TBrowserSiteForm*>(FForm->BrowserLink()->SiteForm());
    }
    // Pairs Client as Name through the window.
    void Pair(TLinkTestClient& Client, const QString& Name)
    {
        // The handshake comes before the pairing message. A failed ASSERT here only leaves this
        // helper.
        ASSERT_TRUE(Client.Hello());
        Client.Send(Client.PairMessage("Chromium"));
        TBrowserPairForm* form = WaitForPairForm();
        ASSERT_NE(form, nullptr);
        form->NameEdit->setText(Name);
        form->AllowButton->click();
        const auto reply = Client.Receive();
        ASSERT_TRUE(reply);
        // The reply must be exactly a "paired" type plus the server key in LinkBase64, with no
        // other fields.
        EXPECT_EQ(json::parse(*reply), (json{{"type", "paired"}, {"serverKey", LinkBase64(Client.FServerKey)}}));
    }

    std::optional<std::string> FOldRuntime;
    // Derived from the test's own run folder, which the constructor makes the runtime folder.
    std::string FSocket = TLinkSocketServer::SocketPath(FDir / "run/Zembrix");
    int32_t FEntry = 0;
};

TEST_F(MainBrowserTest, ServesOnlyWhileTheBoxIsOpenUnlockedAndTheOptionOn)
{
    OpenForm(NewFilledBox());
    // With the option off by default, no socket exists.
    EXPECT_FALSE(SocketThere()) << "off by default";
    AppOptionsMgr().SetValues(AppOpt::BrowserLink, true);
    FForm->ApplyOptions();
    ASSERT_TRUE(SocketThere());
    struct stat st {};
    ASSERT_EQ(::lstat(FSocket.c_str(), &st), 0);
    // The socket file carries owner-only permissions, 0600.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Each kind of lock closes the socket and the connections; the unlock opens it again.
    const std::pair<const char*, std::function<void()>> locks[] = {
        {"lock command", [this] { KeyToWindow(Qt::Key_F4); }},
        {"minimize with MinLock", [this] { KeyToWindow(Qt::Key_Escape); }},
        {"idle time",
         [this] {
             // A one-minute idle limit. FClock moves on by 61000, past the limit, and the real
             // 1100 ms wait lets the idle detector's timer run and notice it.
             AppOptionsMgr().SetValues(AppOpt::AutoLock, true);
             AppOptionsMgr().SetValues(AppOpt::AutoLockMinutes, 1);
             FForm->ApplyOptions();
             FClock += 61000;
             QTest::qWait(1100);
         }},
    };
    for (const auto& [what, lock] : locks) {
        TLinkTestClient client;
        // A connected client that has completed Hello, so each lock must also close a live
        // connection.
        ASSERT_TRUE(client.Connect(FSocket)) << what;
        ASSERT_TRUE(client.Hello()) << what;
        lock();
        ASSERT_TRUE(FForm->AppMinimized()) << what;
        EXPECT_FALSE(SocketThere()) << what;
        // Nothing arrives within 500 ms, and the connection is seen as closed.
        EXPECT_EQ(client.Receive(500), std::nullopt) << what;
        EXPECT_TRUE(client.Closed()) << what;
        // New connections fail while locked, because the socket file is gone.
        EXPECT_FALSE(TLinkTestClient().Connect(FSocket)) << what;
        // Unlocking must bring the socket back before the next kind of lock is tried.
        UnlockFromTray();
        ASSERT_FALSE(FForm->AppMinimized()) << what;
        EXPECT_TRUE(SocketThere()) << what;
    }

    TLinkTestClient client;
    ASSERT_TRUE(client.Connect(FSocket));
    // Switching the option off also closes a connection that is already open.
    AppOptionsMgr().SetValues(AppOpt::BrowserLink, false);
    FForm->ApplyOptions();
    EXPECT_FALSE(SocketThere());
    EXPECT_EQ(client.Receive(500), std::nullopt);
    EXPECT_TRUE(client.Closed());
}

TEST_F(MainBrowserTest, PairingAndTheSiteQuestionAnswerTheWaitingRequests)
{
    OpenServingForm();
    TLinkTestClient client;
    ASSERT_TRUE(client.Connect(FSocket));
    ASSERT_TRUE(client.Hello());
    client.Send(client.PairMessage("Chromium"));
    TBrowserPairForm* pair = WaitForPairForm();
    ASSERT_NE(pair, nullptr);
    // The pair window is not modal, so no modal widget is active while it waits.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr); // the window stays usable meanwhile
    const QString code = QString::fromStdString(PairingCode(client.FServerKey, client.FKeys.Public));
    // The code of the two keys is shown with a space after its third character; for example abcdef
    // shows as abc def.
    EXPECT_EQ(pair->CodeLabel->text(), code.left(3) + " " + code.mid(3));
    pair->NameEdit->setText(QStringLiteral("Chromium 工作"));
    pair->AllowButton->click();
    const auto paired = client.Receive();
    ASSERT_TRUE(paired);
    EXPECT_EQ(json::parse(*paired).value("type", ""), "paired");
    // The pairing is stored under the name typed in the window, in the link store kept beside the
    // options file.
    const auto client1 = TLinkStore(AppOptionsMgr().FileName()).ClientOf(client.FKeys.Public);
    ASSERT_TRUE(client1);
    EXPECT_EQ(client1->Name, "Chromium 工作");

    // The first request of the site waits for the question; the answer is kept.
    client.Send(client.Sealed({{"action", "logins"}, {"url", "https://www.example.com/login"}}));
    // The first logins request for the site gets no immediate reply; it opens the site window, and
    // the reply follows the answer there.
    TBrowserSiteForm* site = WaitForSiteForm();
    ASSERT_NE(site, nullptr);
    // The site is shown as its origin, with the https default port 443 written out.
    EXPECT_EQ(site->SiteLabel->text(), "https://www.example.com:443");
    site->AllowButton->click();
    auto reply = client.Receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(client.Opened(*reply),
              (json{{"entries", {{{"id", FEntry}, {"title", "Example"}, {"user", "alice"}, {"folder", "<网上信息>"}}}}}));
    // Answered directly by Ask: the site was allowed once, so no new window opens.
    reply = client.Ask(client.Sealed({{"action", "fill"}, {"url", "https://www.example.com/"}, {"id", FEntry}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(client.Opened(*reply), (json{{"user", "alice"}, {"password", "pw-alice"}}));
    EXPECT_EQ(FForm->BrowserLink()->SiteForm(), nullptr);

    // A saved login shows in the listed folder at once.
    SelectFolder(1);
    reply = client.Ask(client.Sealed({{"action", "save"}, {"url", "https://www.example.com/"}, {"title", "Second"},
                                      {"user", "bob"}, {"password", "pw-bob"}, {"folder", "<网上信息>"}}));
    ASSERT_TRUE(reply);
    EXPECT_EQ(client.Opened(*reply).value("saved", false), true) << *reply;
    // The new entry appears in the list without the folder being selected again.
    EXPECT_TRUE(ListColumn(0).contains("Second")) << ListColumn(0).join(",").toStdString();

    // A broken message is refused and the connection goes on; strangers get nothing.
    EXPECT_EQ(client.Ask("{not json"), std::optional<std::string>(LinkError("bad-frame")));
    TLinkTestClient stranger;
    ASSERT_TRUE(stranger.Connect(FSocket));
    ASSERT_TRUE(stranger.Hello());
    // The stranger completed Hello but never paired, so it is refused with "unpaired".
    reply = stranger.Ask(stranger.Sealed({{"action", "fill"}, {"url", "https://www.example.com/"}, {"id", FEntry}}));
    EXPECT_EQ(reply, std::optional<std::string>(LinkError("unpaired")));
}

TEST_F(MainBrowserTest, LockWhileAWindowWaitsClosesItAndAnswersNothing)
{
    OpenServingForm();
    // The pairing count is taken before the attempt, to show that the interrupted pairing stores
    // nothing.
    const std::size_t paired = TLinkStore(AppOptionsMgr().FileName()).Clients().size();
    TLinkTestClient client;
    ASSERT_TRUE(client.Connect(FSocket));
    ASSERT_TRUE(client.Hello());
    client.Send(client.PairMessage("Chromium"));
    ASSERT_NE(WaitForPairForm(), nullptr);
    // F4 is the lock command, as in the locks table above.
    KeyToWindow(Qt::Key_F4);
    // The waiting pair window closes within 2 s, and the client then gets no reply and sees its
    // connection closed.
    EXPECT_TRUE(QTest::qWaitFor([this] { return FForm->BrowserLink()->PairForm() == nullptr; }, 2000));
    EXPECT_EQ(client.Receive(500), std::nullopt);
    EXPECT_TRUE(client.Closed());
    EXPECT_EQ(TLinkStore(AppOptionsMgr().FileName()).Clients().size(), paired);
}

} // namespace
