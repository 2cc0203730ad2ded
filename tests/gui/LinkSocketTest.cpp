// The browser link's socket: only in a private folder of this user, made 0600, framed messages
// read across short reads, oversized frames refused, and closing drops every connection.
#include "gui/LinkTestClient.h"
#include "services/TempDir.h"
#include "services/qt/LinkSocketServer.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace {

class LinkSocketTest : public ::testing::Test {
protected:
    // The temporary directory is made 0700 so that only the folders the tests create inside it
    // differ in their modes.
    LinkSocketTest() { ::chmod(FDir.Path().c_str(), 0700); }

    TTempDir FDir;
    std::string FFolder = FDir / "Zembrix";
    // SocketPath gives where the server places its socket inside a folder; FPath is that for
    // FFolder.
    std::string FPath = TLinkSocketServer::SocketPath(FDir / "Zembrix");
    // While FHold is set the handler keeps each reply callback instead of answering, so a test can
    // close the server while requests still wait.
    std::vector<TLinkSocketServer::TReply> FHeld; // replies a test keeps waiting
    bool FHold = false;
    TLinkSocketServer FServer{[this](const std::string& Message, TLinkSocketServer::TReply Reply) {
        if (FHold)
            FHeld.push_back(std::move(Reply));
        else
            Reply("echo:" + Message);
    }};
};

TEST_F(LinkSocketTest, FolderThatIsNotOursAloneIsRefused)
{
    // Each case makes a folder Listen must refuse: group or world permission bits, a symbolic link
    // even to a 0700 folder, or a folder owned by another user.
    const struct {
        const char* What;
        std::function<void(const std::string&)> Make;
    } cases[] = {
        {"open to the group", [](const std::string& F) { std::filesystem::create_directory(F); ::chmod(F.c_str(), 0750); }},
        {"open to everyone", [](const std::string& F) { std::filesystem::create_directory(F); ::chmod(F.c_str(), 0777); }},
        {"a link to a private folder",
         [this](const std::string& F) {
             std::filesystem::create_directory(FDir / "real");
             ::chmod((FDir / "real").c_str(), 0700);
             std::filesystem::create_directory_symlink(FDir / "real", F);
         }},
        {"another user's",
         [](const std::string& F) {
             std::filesystem::create_directory(F);
             ::chmod(F.c_str(), 0700);
             // Only root can give the folder to uid 65534; for other users the case is skipped in
             // the loop.
             if (::geteuid() == 0)
                 EXPECT_EQ(::chown(F.c_str(), 65534, 65534), 0);
         }},
    };
    for (const auto& c : cases) {
        if (std::string(c.What) == "another user's" && ::geteuid() != 0)
            continue; // only root can give a folder away
        // Folder names come from the case index, so every case gets its own folder.
        const std::string folder = FDir / (std::string("f-") + std::to_string(&c - cases));
        c.Make(folder);
        QString error;
        EXPECT_FALSE(FServer.Listen(folder, error)) << c.What;
        // The error must name both the folder and the 0700 mode it needs.
        EXPECT_TRUE(error.contains(QString::fromStdString(folder))) << error.toStdString();
        EXPECT_TRUE(error.contains(QStringLiteral("0700"))) << error.toStdString();
        // A refused folder must not be left holding a socket.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(TLinkSocketServer::SocketPath(folder))) &&
                     std::filesystem::is_socket(std::filesystem::symlink_status(TLinkSocketServer::SocketPath(folder))))
            << c.What;
        EXPECT_FALSE(FServer.Listening());
    }
}

TEST_F(LinkSocketTest, PrivateSocketAnswersFramesThatArriveInPieces)
{
    QString error;
    ASSERT_TRUE(FServer.Listen(FFolder, error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(FPath.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // The socket is 0600, and Listen created FFolder itself and made it private.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(FFolder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u); // made private

    TLinkTestClient client;
    ASSERT_TRUE(client.Connect(FPath));
    client.Send(R"({"type":"hello"})", 1); // one byte at a time, the length too
    EXPECT_EQ(client.Receive(), std::optional<std::string>(R"(echo:{"type":"hello"})"));
    // Two messages in one write are answered in order.
    client.SendRaw(LinkFrame("a") + LinkFrame(std::string(70000, 'b')));
    EXPECT_EQ(client.Receive(), std::optional<std::string>("echo:a"));
    EXPECT_EQ(client.Receive(), std::optional<std::string>("echo:" + std::string(70000, 'b')));
    // Every exchange above went over the single connection.
    EXPECT_EQ(FServer.Connections(), 1);
}

TEST_F(LinkSocketTest, OversizedFrameIsRefusedAndTheConnectionClosed)
{
    QString error;
    ASSERT_TRUE(FServer.Listen(FFolder, error));
    TLinkTestClient client;
    ASSERT_TRUE(client.Connect(FPath));
    // Only 1000 bytes follow the length, so the server refuses from the announced length without
    // waiting for the rest.
    client.SendRaw(std::string("\x01\x00\x10\x00", 4) + std::string(1000, 'x')); // announces 1 MiB + 1
    EXPECT_EQ(client.Receive(), std::optional<std::string>(R"({"error":"bad-frame","type":"error"})"));
    // After the error reply the server closes, so Receive gets nothing and Closed is set.
    EXPECT_EQ(client.Receive(), std::nullopt);
    EXPECT_TRUE(client.Closed());
    // A frame of exactly 1 MiB is still read; its echo, longer than that, cannot go back whole.
    TLinkTestClient other;
    ASSERT_TRUE(other.Connect(FPath));
    other.Send(std::string(kLinkMaxMessage, 'y'));
    EXPECT_EQ(other.Receive(10000),
              std::optional<std::string>(R"({"type":"error","error":"unavailable","message":"the reply is longer than 1 MiB"})"));
    // The reply that was too long does not close the connection; the next request is answered.
    EXPECT_EQ(other.Ask("z"), std::optional<std::string>("echo:z"));
}

TEST_F(LinkSocketTest, ClosingDropsEveryConnectionAndTheSocketFile)
{
    QString error;
    ASSERT_TRUE(FServer.Listen(FFolder, error));
    FHold = true;
    TLinkTestClient a, b;
    ASSERT_TRUE(a.Connect(FPath));
    ASSERT_TRUE(b.Connect(FPath));
    a.Send("waits");
    b.Send("waits too");
    // Both requests must have reached the handler before the close, so both connections are open
    // with replies pending.
    EXPECT_TRUE(QTest::qWaitFor([this] { return FHeld.size() == 2; }, 3000));
    FServer.Close();
    EXPECT_EQ(a.Receive(), std::nullopt);
    EXPECT_TRUE(a.Closed());
    EXPECT_EQ(b.Receive(), std::nullopt);
    EXPECT_TRUE(b.Closed());
    // A held reply called after Close must reach no one.
    FHeld[0]("too late"); // a reply after the close goes nowhere
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(FPath)));
    TLinkTestClient c;
    // The socket file is gone, so connecting fails.
    EXPECT_FALSE(c.Connect(FPath));
}

TEST_F(LinkSocketTest, LeftoverSocketIsReplacedButALiveOneIsLeftAlone)
{
    std::filesystem::create_directory(FFolder);
    ::chmod(FFolder.c_str(), 0700);
    {
        // A socket whose program ended without removing it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, FPath.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    QString error;
    // Listen replaces that leftover file.
    ASSERT_TRUE(FServer.Listen(FFolder, error)) << error.toStdString();

    TLinkSocketServer second([](const std::string&, TLinkSocketServer::TReply Reply) { Reply("second"); });
    // A second server on the same folder is refused, with a message about another running password
    // box program.
    EXPECT_FALSE(second.Listen(FFolder, error));
    EXPECT_TRUE(error.contains(QStringLiteral("另一个正在运行的密码箱程序"))) << error.toStdString();
    TLinkTestClient client;
    ASSERT_TRUE(client.Connect(FPath));
    // The live socket was not replaced: the answer still comes from the first server's echo.
    EXPECT_EQ(client.Ask("x"), std::optional<std::string>("echo:x")); // still the first
}

} // namespace
