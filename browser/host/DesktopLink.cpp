#include "browser/host/DesktopLink.h"

#include "browser/host/NativeFrame.h"
#include "services/OpenFileLock.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace {

bool IsPrivateOwned(const struct stat& St)
{
    return St.st_uid == ::geteuid() && (St.st_mode & 077) == 0;
}

} // namespace

std::string DesktopSocketPath()
{
    return OpenFileLockFolder() + "/browser.sock";
}

bool IsTrustedDesktopSocket(const std::string& SocketPath)
{
    const std::size_t slash = SocketPath.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    struct stat folder {};
    struct stat socket {};
    if (::lstat(SocketPath.substr(0, slash).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode) ||
        !IsPrivateOwned(folder))
        return false;
    return ::lstat(SocketPath.c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode) && IsPrivateOwned(socket);
}

TDesktopLink::TDesktopLink(std::string SocketPath, int ReplyTimeoutMs)
    : FSocketPath(std::move(SocketPath)), FReplyTimeoutMs(ReplyTimeoutMs)
{
}

TDesktopLink::~TDesktopLink()
{
    Close();
}

bool TDesktopLink::Connect()
{
    sockaddr_un address{};
    if (FSocketPath.size() >= sizeof address.sun_path || !IsTrustedDesktopSocket(FSocketPath))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, FSocketPath.c_str(), FSocketPath.size() + 1);
    FSocket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FSocket < 0)
        return false;
    if (::connect(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return false;
    }
    return true;
}

void TDesktopLink::Close()
{
    if (FSocket >= 0)
        ::close(FSocket);
    FSocket = -1;
}

bool TDesktopLink::TryExchange(const std::string& Request, std::string& Reply, bool& Answered)
{
    Answered = false;
    if (!WriteFrame(FSocket, TFrameOrder::foLittleEndian, Request))
        return false;
    const TFrameRead read = ReadFrame(FSocket, TFrameOrder::foLittleEndian, Reply, FReplyTimeoutMs);
    if (read == TFrameRead::frEnd)
        return false; // dropped before answering: a stale connection
    Answered = true;
    return read == TFrameRead::frOk && IsJsonObject(Reply);
}

std::string TDesktopLink::Exchange(const std::string& Request)
{
    std::string reply;
    bool answered = false;
    // A connection kept from an earlier request may have been dropped by the program meanwhile
    // (a lock, another box): then connect once more. A request the program saw is never sent
    // twice unless it closed without a word, and a sealed request sent twice is refused as a replay.
    if (FSocket >= 0) {
        if (TryExchange(Request, reply, answered))
            return reply;
        Close();
        if (answered)
            return kUnavailableReply;
    }
    if (Connect() && TryExchange(Request, reply, answered))
        return reply;
    Close();
    return kUnavailableReply;
}
