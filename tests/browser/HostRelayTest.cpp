// The host between a browser (pipes) and a small desktop stand-in listening on a Unix socket.
#include "browser/host/DesktopLink.h"
#include "browser/host/HostLoop.h"
#include "browser/host/NativeFrame.h"
#include "services/TempDir.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Chooses how Serve answers each request on a connection.
enum class TServerMode {
    smEcho,         // answers {"echo":<request>} on the same connection
    smEchoThenDrop, // answers, then drops the connection (as a lock does)
    smSilent,       // reads the request and never answers
    smNotJson,      // answers with text that is not JSON
};

// Reads a little-endian framed request by hand, so the test does not lean on the code it tests.
bool ReadRequest(int Fd, std::string& Body)
{
    // Loops until all four length bytes arrive, since a socket read may return fewer; a read of 0
    // (the peer closed) or an error ends with false.
    unsigned char head[4];
    for (std::size_t got = 0; got < 4;) {
        const ssize_t n = ::read(Fd, head + got, 4 - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    // Little-endian: bytes 10 00 00 00 give 16. The top byte is widened first so that shifting it
    // by 24 stays unsigned.
    const std::uint32_t size = head[0] | head[1] << 8 | head[2] << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    Body.assign(size, '\0');
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = ::read(Fd, Body.data() + got, size - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

void WriteReply(int Fd, const std::string& Body)
{
    const std::uint32_t size = static_cast<std::uint32_t>(Body.size());
    const unsigned char head[4] = {static_cast<unsigned char>(size), static_cast<unsigned char>(size >> 8),
                                   static_cast<unsigned char>(size >> 16), static_cast<unsigned char>(size >> 24)};
    std::string frame(reinterpret_cast<const char*>(head), 4);
    frame += Body;
    if (::write(Fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size()))
        return;
}

class TDesktopStandIn {
public:
    // The socket's permissions are set right after bind so the untrusted cases can open it to
    // others; any setup failure aborts the whole run.
    TDesktopStandIn(const std::string& Path, TServerMode Mode, mode_t SocketMode = 0600) : FMode(Mode)
    {
        FListen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, Path.c_str(), sizeof address.sun_path - 1);
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(Path.c_str(), SocketMode) != 0 || ::listen(FListen, 4) != 0)
            std::abort();
        FThread = std::thread([this] { Serve(); });
    }
    // Serve checks FStop at least every 20 ms, so join returns promptly; the socket file stays
    // behind, which is why tests reusing the path unlink it.
    ~TDesktopStandIn()
    {
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    // Copies under the lock, as Serve appends from its own thread.
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(FMutex);
        return FRequests;
    }
    int Connections() const { return FConnections; }

private:
    void Serve()
    {
        while (!FStop) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0)
                continue;
            // Counts every accepted connection, so a reconnect after a drop shows as a second one.
            ++FConnections;
            std::string request;
            while (!FStop && WaitReadable(fd) && ReadRequest(fd, request)) {
                {
                    std::lock_guard<std::mutex> lock(FMutex);
                    FRequests.push_back(request);
                }
                if (FMode == TServerMode::smSilent)
                    continue;
                // The echo embeds the request text as it came, so a JSON request gives a JSON
                // reply.
                WriteReply(fd, FMode == TServerMode::smNotJson ? "not json" : R"({"echo":)" + request + "}");
                if (FMode == TServerMode::smEchoThenDrop)
                    break;
            }
            ::close(fd);
        }
    }
    bool WaitReadable(int Fd)
    {
        while (!FStop) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
        }
        return false;
    }

    TServerMode FMode;
    int FListen = -1;
    std::atomic<bool> FStop{false};
    std::atomic<int> FConnections{0};
    std::mutex FMutex;
    std::vector<std::string> FRequests;
    std::thread FThread;
};

// Runs the host over pipes on the given browser bytes; answers the replies it wrote and its exit code.
struct THostRun {
    std::vector<std::string> Replies;
    int ExitCode = -1;
};

// Writes the length in the machine's own order, as a browser does and as foNative reads it: 16
// becomes 10 00 00 00 on a little-endian machine.
std::string Frame(const std::string& Body)
{
    std::string bytes(4, '\0');
    const std::uint32_t size = static_cast<std::uint32_t>(Body.size());
    std::memcpy(bytes.data(), &size, 4);
    return bytes + Body;
}

// Three threads over two pipes: the feeder writes all browser bytes and closes its end, the host
// reads in[0] and writes out[1], and this thread collects frames until reading stops succeeding.
THostRun RunHostOn(const std::string& BrowserBytes, TDesktopLink& Link)
{
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0)
        std::abort();
    std::thread feeder([&] {
        // A failed write is ignored; the host's replies are what the test checks.
        if (::write(in[1], BrowserBytes.data(), BrowserBytes.size()) < 0) {
        }
        ::close(in[1]);
    });
    THostRun run;
    std::thread host([&] {
        run.ExitCode = RunHost(in[0], out[1], Link);
        ::close(out[1]);
    });
    std::string reply;
    while (ReadFrame(out[0], TFrameOrder::foNative, reply) == TFrameRead::frOk)
        run.Replies.push_back(reply);
    host.join();
    ::close(in[0]); // a host that stopped reading must not leave the feeder blocked
    feeder.join();
    ::close(out[0]);
    return run;
}

class HostRelay : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Ignores SIGPIPE so that writing to a pipe or socket whose reader has gone returns an
        // error instead of ending the test run.
        std::signal(SIGPIPE, SIG_IGN);
        FFolder = FTemp / "Zembrix";
        // The folder is made private (0700), the mode the trusted cases need; the untrusted cases
        // loosen it.
        ASSERT_EQ(::mkdir(FFolder.c_str(), 0700), 0);
        FSocket = FFolder + "/browser.sock";
    }
    TTempDir FTemp;
    std::string FFolder;
    std::string FSocket;
};

const std::string kHello = R"({"type":"hello"})";
const std::string kUnavailable = kUnavailableReply;
const std::string kBadFrame = kBadFrameReply;

TEST_F(HostRelay, RelaysEachMessageAndItsReplyOverOneConnection)
{
    TDesktopStandIn desktop(FSocket, TServerMode::smEcho);
    TDesktopLink link(FSocket);
    const std::string second = R"({"type":"box","box":"AAAA"})";
    const THostRun run = RunHostOn(Frame(kHello) + Frame(second), link);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Replies, (std::vector<std::string>{R"({"echo":)" + kHello + "}", R"({"echo":)" + second + "}"}));
    EXPECT_EQ(desktop.Requests(), (std::vector<std::string>{kHello, second}));
    // A single accept for two messages shows the link keeps its connection between exchanges.
    EXPECT_EQ(desktop.Connections(), 1);
}

TEST_F(HostRelay, ConnectsAgainAfterTheDesktopDroppedTheConnection)
{
    TDesktopStandIn desktop(FSocket, TServerMode::smEchoThenDrop);
    TDesktopLink link(FSocket);
    // smEchoThenDrop closes after each answer, so the second exchange needs a new connection,
    // counted as the second.
    EXPECT_EQ(link.Exchange(R"({"n":1})"), R"({"echo":{"n":1}})");
    EXPECT_EQ(link.Exchange(R"({"n":2})"), R"({"echo":{"n":2}})");
    EXPECT_EQ(desktop.Requests(), (std::vector<std::string>{R"({"n":1})", R"({"n":2})"}));
    EXPECT_EQ(desktop.Connections(), 2);
}

TEST_F(HostRelay, AnswersUnavailableWhenTheDesktopIsNotThereOrNotTrusted)
{
    {
        TDesktopLink link(FSocket);
        EXPECT_EQ(RunHostOn(Frame(kHello), link).Replies, std::vector<std::string>{kUnavailable})
            << "no socket (box closed, locked or the option off)";
    }
    {
        // Once served, then gone: the kept connection and a new one both fail.
        TDesktopLink link(FSocket);
        {
            TDesktopStandIn desktop(FSocket, TServerMode::smEcho);
            EXPECT_EQ(link.Exchange(kHello), R"({"echo":)" + kHello + "}");
        }
        EXPECT_EQ(link.Exchange(kHello), kUnavailable) << "listening socket closed";
        ::unlink(FSocket.c_str());
    }
    const struct {
        const char* Name;
        mode_t FolderMode;
        mode_t SocketMode;
    } untrusted[] = {
        {"folder open to others", 0755, 0600},
        {"socket open to others", 0700, 0666},
    };
    for (const auto& c : untrusted) {
        SCOPED_TRACE(c.Name);
        TDesktopStandIn desktop(FSocket, TServerMode::smEcho, c.SocketMode);
        ASSERT_EQ(::chmod(FFolder.c_str(), c.FolderMode), 0);
        TDesktopLink link(FSocket);
        EXPECT_EQ(link.Exchange(kHello), kUnavailable);
        EXPECT_TRUE(desktop.Requests().empty()) << "nothing was sent to an untrusted socket";
        ASSERT_EQ(::chmod(FFolder.c_str(), 0700), 0);
        ::unlink(FSocket.c_str());
    }
    // A link in place of the folder is refused even when it leads to a good one.
    const std::string linked = FTemp / "linked";
    ASSERT_EQ(::symlink(FFolder.c_str(), linked.c_str()), 0);
    TDesktopStandIn desktop(FSocket, TServerMode::smEcho);
    TDesktopLink link(linked + "/browser.sock");
    EXPECT_EQ(link.Exchange(kHello), kUnavailable);
    EXPECT_TRUE(desktop.Requests().empty());
}

TEST_F(HostRelay, AnswersUnavailableWhenTheDesktopAnswersBadlyOrNotAtAll)
{
    for (const TServerMode mode : {TServerMode::smNotJson, TServerMode::smSilent}) {
        TDesktopStandIn desktop(FSocket, mode);
        TDesktopLink link(FSocket, 300);
        EXPECT_EQ(link.Exchange(kHello), kUnavailable);
        EXPECT_EQ(desktop.Requests().size(), 1u);
        ::unlink(FSocket.c_str());
    }
}

TEST_F(HostRelay, RefusesBadFramesFromTheBrowser)
{
    TDesktopStandIn desktop(FSocket, TServerMode::smEcho);
    {
        // Not an object: refused, and the host goes on with the next message.
        TDesktopLink link(FSocket);
        // A JSON array and a cut-off object each get a bad-frame reply, then the good message is
        // relayed.
        const THostRun run = RunHostOn(Frame("[1,2]") + Frame("{\"a\":") + Frame(kHello), link);
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(run.Replies, (std::vector<std::string>{kBadFrame, kBadFrame, R"({"echo":)" + kHello + "}"}));
    }
    const struct {
        const char* Name;
        std::string Bytes;
    } fatal[] = {
        {"over 1 MiB", Frame(std::string(kMaxFrameSize + 1, ' ')).substr(0, 4) + Frame(kHello)},
        {"announces more than arrives", Frame(std::string(100, ' ')).substr(0, 4) + kHello},
    };
    for (const auto& c : fatal) {
        SCOPED_TRACE(c.Name);
        TDesktopLink link(FSocket);
        const THostRun run = RunHostOn(c.Bytes, link);
        // A fatal frame makes the host answer once with the bad-frame reply and exit with 1.
        EXPECT_EQ(run.ExitCode, 1);
        EXPECT_EQ(run.Replies, std::vector<std::string>{kBadFrame}) << "the stream ends there";
    }
    EXPECT_EQ(desktop.Requests(), std::vector<std::string>{kHello}) << "only the good message reached the desktop";
}

} // namespace
