// The browser link's socket: "browser.sock" in the user's private runtime folder (the folder of
// the open-file locks), mode 0600, taking connections of this user only. Each message is framed
// as TLinkFrameReader reads it; a connection's messages are answered one after another, the next
// read only once the reply to the one before has gone out (a reply may wait for the user). A
// frame longer than 1 MiB is answered with bad-frame and the connection closed; a reply longer
// than that goes out as an "unavailable" error instead. Main thread.
#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

class QLocalSocket;
class QSocketNotifier;

class TLinkSocketServer : public QObject {
    Q_OBJECT
public:
    using TReply = std::function<void(const std::string&)>;
    // Answers one message (its JSON text) through Reply, at once or later.
    using THandler = std::function<void(const std::string& Message, TReply Reply)>;

    explicit TLinkSocketServer(THandler Handler, QObject* Parent = nullptr);
    ~TLinkSocketServer() override;

    // The socket's path in Folder.
    static std::string SocketPath(const std::string& Folder);

    // Listens on SocketPath(Folder), making Folder (0700) when missing. False, with the reason in
    // Error (Chinese, for the window), when the folder is not a private folder of this user,
    // another running copy of the program already serves there, or the socket cannot be made. A
    // socket file left by a copy that ended is replaced. Raises nothing but memory exhaustion.
    bool Listen(const std::string& Folder, QString& Error);
    // Stops listening, removes the socket file and closes every connection; replies still to
    // come go nowhere. Never raises.
    void Close();

    bool Listening() const { return FListenFd >= 0; }
    int Connections() const;

private:
    struct TConnection;
    void Accept();
    void ReadFrom(TConnection* Connection);
    void Drop(TConnection* Connection);
    TConnection* Find(uint64_t Id) const;

    THandler FHandler;
    int FListenFd = -1;
    std::string FPath;
    dev_t FDev = 0;
    ino_t FIno = 0;
    QSocketNotifier* FNotifier = nullptr;
    std::vector<TConnection*> FConnections;
    uint64_t FLastId = 0;
};
