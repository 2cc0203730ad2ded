// The desktop program's side of the browser link, without the socket: answers each message of a
// browser (one JSON object) with one reply. Plain messages: hello (the server key) and pair (the
// user confirms in a window and names the browser). Every other request is a box sealed by a
// paired browser: opened, checked against replays, asked for its site once (the user's decision
// is kept per site) and handed to the requests over the open box; the reply is sealed back with
// the request's nonce in it.
//
// Replies that wait for the user come later through the callback given with the message; a
// callback is called exactly once, or never when the service is destroyed first. Main thread.
#pragma once

#include "services/LinkStore.h"
#include "services/ReplayGuard.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The requests inside the boxes (logins, fill, known, folders, save), over the open box.
class TLinkRequests {
public:
    virtual ~TLinkRequests() = default;
    // The reply's plaintext for Request (a JSON object with "action"): the result, or an object
    // with "error" ("no-match", "bad-request" with "message"). May raise; the service answers
    // bad-request with the error's text then.
    virtual nlohmann::json Answer(const nlohmann::json& Request) = 0;
};

// A browser asking to be paired, as the pairing window shows it.
struct TPairRequest {
    std::string ClientKey; // kLinkKeyBytes bytes
    std::string Browser;   // the name the browser suggests
    std::string Code;      // the six digits the browser shows too
};

// The user's answers, asked in windows that do not block the program.
class TLinkAsker {
public:
    virtual ~TLinkAsker() = default;
    // Call Answer once with the name the user gave (allowed) or nothing (refused).
    virtual void AskPairing(const TPairRequest& Request, std::function<void(std::optional<std::string>)> Answer) = 0;
    // Call Answer once with whether the user allows the browser Browser on Site ("scheme://host:port").
    virtual void AskSite(const std::string& Site, const std::string& Browser, std::function<void(bool)> Answer) = 0;
};

class TLinkService {
public:
    using TReply = std::function<void(const std::string&)>;
    using TClock = std::function<int64_t()>; // milliseconds since 1970

    // Store keeps the key, the paired browsers and the site decisions; Requests and Asker must
    // outlive the service. Clock defaults to the system's.
    TLinkService(TLinkStore Store, TLinkRequests& Requests, TLinkAsker& Asker, TClock Clock = {});

    // Answers Message (the JSON text of one message) through Reply, at once or once the user has
    // answered. A text that is no JSON object gets {"type":"error","error":"bad-frame"}. Raises
    // nothing but memory exhaustion: failures are replies.
    void Handle(const std::string& Message, TReply Reply);

    // Drops every reply still waiting for the user (their callbacks are never called).
    void DropWaiting();

private:
    void Hello(const TReply& Reply);
    void Pair(const nlohmann::json& Message, const TReply& Reply);
    void Box(const nlohmann::json& Message, const TReply& Reply);
    // Passes the opened request on once its site is allowed.
    void WithSite(const nlohmann::json& Request, const TLinkClient& Client, std::function<void(bool)> Then);
    void Seal(nlohmann::json Plain, const std::string& RequestNonce, const std::string& ClientKey, const TReply& Reply);

    TLinkStore FStore;
    TLinkRequests& FRequests;
    TLinkAsker& FAsker;
    TClock FClock;
    TReplayGuard FReplay;
    // Every waiting answer carries the generation it was asked in; DropWaiting moves on.
    std::shared_ptr<int> FGeneration = std::make_shared<int>(0);
    bool FPairing = false;
    std::map<std::string, std::vector<std::function<void(bool)>>> FSiteWaits; // site → requests waiting
};

// Plain replies of the link.
std::string LinkError(const std::string& Error);
