/*
 * Serves a Unix stream socket inside a private folder and answers framed messages on it one at a
 * time. Listen checks the folder, refuses when a live server already answers at the path, binds
 * under a 0600 mask, and watches the listening descriptor with a QSocketNotifier. Accept takes
 * each pending connection, turns away peers whose uid differs from our effective uid, and wraps
 * the rest in QLocalSockets kept in FConnections under a numeric id. ReadFrom feeds bytes to each
 * connection's frame reader and hands one message to the handler, then waits for its reply. Every
 * callback looks its connection up by id, so a signal or reply that arrives after Drop finds
 * nothing and does nothing.
 */
#include "services/qt/LinkSocketServer.h"

#include "services/LinkFrame.h"
#include "services/LinkService.h"
#include "services/PrivateFiles.h"

#include <QLocalSocket>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool FillAddress(const std::string& Path, sockaddr_un& Address)
{
    std::memset(&Address, 0, sizeof Address);
    Address.sun_family = AF_UNIX;
    // The test is >= because the copy below writes Size+1 bytes, the terminating NUL included.
    if (Path.size() >= sizeof Address.sun_path)
        return false;
    std::memcpy(Address.sun_path, Path.c_str(), Path.size() + 1);
    return true;
}

// Whether a server answers at Path (another running copy).
bool Answers(const std::string& Path)
{
    sockaddr_un address;
    if (!FillAddress(Path, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // A successful connect means some process is listening; a socket file that nobody holds
    // refuses the connect, and the answer is false.
    const bool answers = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return answers;
}

bool PeerIsUs(int Fd)
{
    ucred peer {};
    socklen_t size = sizeof peer;
    // These are the kernel's credentials for the connecting process. A failed getsockopt also
    // rejects the peer.
    return ::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

} // namespace

struct TLinkSocketServer::TConnection {
    // Taken from ++FLastId, so it is unique for this server's lifetime. Lambdas capture this id,
    // not the pointer.
    uint64_t Id = 0;
    QLocalSocket* Socket = nullptr;
    TLinkFrameReader Reader;
    bool Waiting = false; // a reply is due before the next message is read
};

TLinkSocketServer::TLinkSocketServer(THandler Handler, QObject* Parent)
    : QObject(Parent)
    , FHandler(std::move(Handler))
{
}

TLinkSocketServer::~TLinkSocketServer()
{
    Close();
}

std::string TLinkSocketServer::SocketPath(const std::string& Folder)
{
    return Folder + "/browser.sock";
}

int TLinkSocketServer::Connections() const
{
    return static_cast<int>(FConnections.size());
}

bool TLinkSocketServer::Listen(const std::string& Folder, QString& Error)
{
    // Calling Close first means a second Listen drops the earlier socket and all of its
    // connections.
    Close();
    const QString folder = QString::fromStdString(Folder);
    if (!EnsurePrivateFolder(Folder)) {
        Error = QStringLiteral("浏览器集成没有启动：文件夹“%1”不是只属于您的文件夹（它应当属于您，且权限为 0700），"
                               "其他用户可能看到或冒充这里的连接。")
                    .arg(folder);
        return false;
    }
    const std::string path = SocketPath(Folder);
    sockaddr_un address;
    if (!FillAddress(path, address)) {
        Error = QStringLiteral("浏览器集成没有启动：路径“%1”太长。").arg(QString::fromStdString(path));
        return false;
    }
    struct stat st {};
    // lstat does not follow links, so a symlink at the path fails S_ISSOCK and is unlinked rather
    // than connected through.
    if (::lstat(path.c_str(), &st) == 0) {
        if (S_ISSOCK(st.st_mode) && Answers(path)) {
            Error = QStringLiteral("浏览器集成没有启动：另一个正在运行的密码箱程序已在为浏览器服务。");
            return false;
        }
        ::unlink(path.c_str()); // left by a copy that ended: the folder is ours alone
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The socket file is made 0600 from the start, not after.
    const mode_t mask = ::umask(0177);
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // errno is saved before umask and the other calls, so a failed socket or bind reports its own
    // cause.
    const int reason = errno;
    ::umask(mask);
    // The closing lstat records the device and inode of the file just bound, which Close later
    // checks before unlinking.
    if (!bound || ::chmod(path.c_str(), 0600) != 0 || ::listen(fd, 8) != 0 || ::lstat(path.c_str(), &st) != 0) {
        // When bind succeeded, errno comes from whichever later step failed.
        const int err = bound ? errno : reason;
        if (fd >= 0)
            ::close(fd);
        if (bound)
            ::unlink(path.c_str());
        Error = QStringLiteral("浏览器集成没有启动：无法建立“%1”（%2）。")
                    .arg(QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(err)));
        return false;
    }
    FListenFd = fd;
    FPath = path;
    FDev = st.st_dev;
    FIno = st.st_ino;
    FNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TLinkSocketServer::Accept);
    return true;
}

void TLinkSocketServer::Close()
{
    while (!FConnections.empty())
        Drop(FConnections.back());
    if (FListenFd < 0)
        return;
    delete FNotifier;
    FNotifier = nullptr;
    ::close(FListenFd);
    FListenFd = -1;
    // Only our own socket: another copy may have made one in its place since.
    struct stat st {};
    if (::lstat(FPath.c_str(), &st) == 0 && st.st_dev == FDev && st.st_ino == FIno)
        ::unlink(FPath.c_str());
    FPath.clear();
}

void TLinkSocketServer::Accept()
{
    for (;;) {
        // The listener is non-blocking, so accept4 fails once the queue is empty and the loop
        // ends. Any other error ends it the same way.
        const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!PeerIsUs(fd)) {
            ::close(fd);
            continue;
        }
        auto* connection = new TConnection;
        connection->Id = ++FLastId;
        connection->Socket = new QLocalSocket(this);
        // Read only what one frame needs: the rest waits in the system until it is wanted.
        connection->Socket->setReadBufferSize(static_cast<qint64>(kLinkMaxMessage) + 4);
        if (!connection->Socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete connection->Socket;
            delete connection;
            continue;
        }
        FConnections.push_back(connection);
        const uint64_t id = connection->Id;
        // Both handlers capture only the id. A connection dropped in the meantime is simply not
        // found.
        connect(connection->Socket, &QLocalSocket::readyRead, this, [this, id] {
            if (TConnection* c = Find(id))
                ReadFrom(c);
        });
        connect(connection->Socket, &QLocalSocket::disconnected, this, [this, id] {
            // Deferred: the socket is inside its own signal.
            QMetaObject::invokeMethod(this, [this, id] {
                if (TConnection* c = Find(id))
                    Drop(c);
            }, Qt::QueuedConnection);
        });
    }
}

void TLinkSocketServer::ReadFrom(TConnection* Connection)
{
    // Handles every message already buffered until one is handed to the handler or the reader
    // needs more bytes.
    while (!Connection->Waiting) {
        // The read buffer is capped at kLinkMaxMessage + 4, so one read takes at most about one
        // frame.
        const QByteArray bytes = Connection->Socket->read(Connection->Socket->bytesAvailable());
        Connection->Reader.Feed(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::string message;
        const TFrameState state = Connection->Reader.Next(message);
        if (state == fsNeedMore)
            return;
        if (state == fsTooLarge) {
            const std::string frame = LinkFrame(LinkError("bad-frame"));
            Connection->Socket->write(frame.data(), static_cast<qint64>(frame.size()));
            Connection->Socket->flush();
            Drop(Connection);
            return;
        }
        // This is set before the handler runs. A handler that answers at once clears it inside the
        // call, and the loop then goes on to the next buffered message.
        Connection->Waiting = true;
        // The QPointer turns null if the server is destroyed before a delayed reply comes.
        QPointer<TLinkSocketServer> self = this;
        const uint64_t id = Connection->Id;
        FHandler(message, [self, id](const std::string& Reply) {
            TConnection* c = self ? self->Find(id) : nullptr;
            if (c == nullptr)
                return; // the connection went meanwhile
            // A reply the host could not take (a box of very many entries) becomes a short error.
            const std::string frame =
                LinkFrame(Reply.size() <= kLinkMaxMessage
                              ? Reply
                              : R"({"type":"error","error":"unavailable","message":"the reply is longer than 1 MiB"})");
            c->Socket->write(frame.data(), static_cast<qint64>(frame.size()));
            c->Socket->flush();
            c->Waiting = false;
            // The next message may be here already; read it once this reply has unwound.
            QMetaObject::invokeMethod(self, [self, id] {
                if (TConnection* next = self ? self->Find(id) : nullptr)
                    self->ReadFrom(next);
            }, Qt::QueuedConnection);
        });
    }
}

TLinkSocketServer::TConnection* TLinkSocketServer::Find(uint64_t Id) const
{
    for (TConnection* c : FConnections)
        if (c->Id == Id)
            return c;
    return nullptr;
}

void TLinkSocketServer::Drop(TConnection* Connection)
{
    // The entry leaves the list first, so no Find can return it again. The socket's signals to
    // this object are cut before abort, so no queued Drop or read follows.
    FConnections.erase(std::remove(FConnections.begin(), FConnections.end(), Connection), FConnections.end());
    Connection->Socket->disconnect(this);
    Connection->Socket->abort();
    // deleteLater is used because Drop may run while the socket is still emitting.
    Connection->Socket->deleteLater();
    delete Connection;
}
