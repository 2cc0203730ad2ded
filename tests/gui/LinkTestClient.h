// A browser's host as the tests play it: speaks the link's framing on the program's socket from
// the test's own thread, running the program's events while it waits, and seals requests as a
// paired browser does.
#pragma once

#include "services/LinkCrypto.h"
#include "services/LinkFrame.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

class TLinkTestClient {
public:
    ~TLinkTestClient() { Disconnect(); }

    bool Connect(const std::string& Path)
    {
        Disconnect();
        FFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, Path.c_str(), sizeof address.sun_path - 1);
        if (::connect(FFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            Disconnect();
            return false;
        }
        FClosed = false;
        return true;
    }
    void Disconnect()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }

    // Bytes as they are, in pieces of Piece bytes with the program's events run between them.
    void SendRaw(const std::string& Bytes, std::size_t Piece = 0)
    {
        const std::size_t step = Piece == 0 ? Bytes.size() : Piece;
        for (std::size_t at = 0; at < Bytes.size(); at += step) {
            const std::string part = Bytes.substr(at, step);
            std::size_t sent = 0;
            while (sent < part.size()) {
                const ssize_t n = ::send(FFd, part.data() + sent, part.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    return;
                if (n > 0)
                    sent += static_cast<std::size_t>(n);
                else
                    QCoreApplication::processEvents();
            }
            if (Piece != 0)
                QTest::qWait(2);
        }
    }
    void Send(const std::string& Message, std::size_t Piece = 0) { SendRaw(LinkFrame(Message), Piece); }

    // The next reply; nothing when none came within TimeoutMs or the program closed the
    // connection (Closed() tells which).
    std::optional<std::string> Receive(int TimeoutMs = 3000)
    {
        QElapsedTimer timer;
        timer.start();
        std::string message;
        while (timer.elapsed() < TimeoutMs) {
            if (FReader.Next(message) == fsMessage)
                return message;
            char buf[65536];
            const ssize_t n = FFd >= 0 ? ::recv(FFd, buf, sizeof buf, 0) : 0;
            if (n > 0) {
                FReader.Feed(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                FClosed = true;
                return std::nullopt;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return std::nullopt;
    }
    bool Closed() const { return FClosed; }

    std::optional<std::string> Ask(const std::string& Message, int TimeoutMs = 3000)
    {
        Send(Message);
        return Receive(TimeoutMs);
    }

    // ---- as a paired browser ----
    TLinkKeyPair FKeys = NewLinkKeyPair();
    std::string FServerKey; // from hello

    bool Hello()
    {
        const auto reply = Ask(R"({"type":"hello"})");
        if (!reply)
            return false;
        return LinkFromBase64(nlohmann::json::parse(*reply).value("serverKey", ""), FServerKey);
    }
    std::string PairMessage(const std::string& Browser) const
    {
        return nlohmann::json{{"type", "pair"}, {"clientKey", LinkBase64(FKeys.Public)}, {"browser", Browser}}.dump();
    }
    // Request sealed with a fresh nonce (kept in FLastNonce) and the current time.
    std::string Sealed(nlohmann::json Request)
    {
        FLastNonce = NewLinkNonce();
        Request["time"] = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
        const std::string box = SealLinkBox(Request.dump(), FLastNonce, FServerKey, FKeys.Secret);
        return nlohmann::json{{"type", "box"}, {"clientKey", LinkBase64(FKeys.Public)},
                              {"nonce", LinkBase64(FLastNonce)}, {"box", LinkBase64(box)}}
            .dump();
    }
    // A sealed reply's plaintext (without "re", which must name the last request); a plain reply
    // as it is.
    nlohmann::json Opened(const std::string& Reply) const
    {
        nlohmann::json outer = nlohmann::json::parse(Reply);
        if (outer.value("type", "") != "box")
            return outer;
        std::string nonce, box;
        LinkFromBase64(outer.value("nonce", ""), nonce);
        LinkFromBase64(outer.value("box", ""), box);
        TSecretString plain;
        if (!OpenLinkBox(box, nonce, FServerKey, FKeys.Secret, plain))
            return nlohmann::json{{"test", "reply does not open"}};
        nlohmann::json inner = nlohmann::json::parse(plain.str());
        if (inner.value("re", "") != LinkBase64(FLastNonce))
            return nlohmann::json{{"test", "reply to another request"}};
        inner.erase("re");
        return inner;
    }
    std::string FLastNonce;

private:
    int FFd = -1;
    bool FClosed = false;
    TLinkFrameReader FReader;
};
