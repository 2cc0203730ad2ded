// The host's connection to the running desktop program: a Unix stream socket "browser.sock" in the
// program's private runtime folder (the folder of the open-file locks). The host trusts it only
// while the folder is a real folder of this user closed to everyone else and the socket is this
// user's and closed to others; otherwise it does not connect (another user could stand in for
// the desktop program). It never creates or changes anything on disk.
#pragma once

#include <string>

inline constexpr const char* kUnavailableReply = R"({"type":"error","error":"unavailable"})";

// How long the host waits for one reply: pairing and a site's first request wait for the user in
// the desktop program's window (up to 5 minutes there), with a margin.
inline constexpr int kReplyTimeoutMs = 330 * 1000;

// The socket's path: OpenFileLockFolder()/browser.sock. Never raises but memory exhaustion.
std::string DesktopSocketPath();

// Whether SocketPath is a socket of this user closed to others, in a folder (not a link) of this
// user closed to others. Never raises.
bool IsTrustedDesktopSocket(const std::string& SocketPath);

// One connection at a time to the desktop program, made when a request needs it and made again
// when the program has dropped it (it drops every connection when it locks or closes the box).
// Not copyable. Main thread.
class TDesktopLink {
public:
    explicit TDesktopLink(std::string SocketPath, int ReplyTimeoutMs = kReplyTimeoutMs);
    ~TDesktopLink();
    TDesktopLink(const TDesktopLink&) = delete;
    TDesktopLink& operator=(const TDesktopLink&) = delete;

    // Sends Request (one JSON object) and answers the desktop program's one reply, or
    // kUnavailableReply when the socket is missing, untrusted or refuses, the connection breaks,
    // the reply does not come in time or is not one JSON object of at most 1 MiB. Never raises
    // but memory exhaustion.
    std::string Exchange(const std::string& Request);

private:
    bool Connect();
    void Close();
    // One attempt on the current connection; false when it failed before any reply arrived.
    bool TryExchange(const std::string& Request, std::string& Reply, bool& Answered);

    std::string FSocketPath;
    int FReplyTimeoutMs;
    int FSocket = -1;
};
