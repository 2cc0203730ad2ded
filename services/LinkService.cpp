/*
 * Routes each browser message by its "type" and answers it through the reply callback. Boxes from
 * paired browsers are opened and checked for a time and against replays. Their site is cleared
 * through the store or the user, then the box is answered by the requests and sealed back. Answers
 * that wait for a user window are closures holding a weak pointer to the current generation, so
 * DropWaiting's new pointer makes them do nothing. A pairing flag allows one pairing window at a
 * time, and a wait list per site allows one site window per site.
 */
#include "services/LinkService.h"

#include "platform/Exception.h"
#include "platform/Wipe.h"
#include "services/LinkJson.h"
#include "services/PairingCode.h"
#include "services/SiteMatch.h"

#include <chrono>

using nlohmann::json;

namespace {

int64_t SystemNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Wipes a reply's plaintext however the sealing ends.
struct TJsonWipe {
    json& Value;
    // Runs on any exit from Seal, an exception included, so the reply's plaintext is always wiped.
    ~TJsonWipe() { WipeLinkJson(Value); }
};

json BadRequest(const std::string& Message)
{
    return json{{"error", "bad-request"}, {"message", Message}};
}

} // namespace

std::string LinkError(const std::string& Error)
{
    return json{{"type", "error"}, {"error", Error}}.dump();
}

TLinkService::TLinkService(TLinkStore Store, TLinkRequests& Requests, TLinkAsker& Asker, TClock Clock)
    : FStore(std::move(Store))
    , FRequests(Requests)
    , FAsker(Asker)
    , FClock(Clock ? std::move(Clock) : TClock(SystemNowMs))
{
}

void TLinkService::DropWaiting()
{
    // The service held the only strong reference, so replacing it expires every weak pointer taken
    // from the old object.
    FGeneration = std::make_shared<int>(*FGeneration + 1);
    FPairing = false;
    FSiteWaits.clear();
}

void TLinkService::Handle(const std::string& Message, TReply Reply)
{
    json message = ParseLinkJson(Message);
    if (message.is_discarded()) {
        Reply(LinkError("bad-frame"));
        return;
    }
    // A missing or non-string type reads as "" and gets bad-request.
    const std::string type = LinkText(message, "type");
    try {
        if (type == "hello")
            Hello(Reply);
        else if (type == "pair")
            Pair(message, Reply);
        else if (type == "box")
            Box(message, Reply);
        else
            Reply(LinkError("bad-request"));
    } catch (const std::exception& e) {
        // The key could not be read or made, the file not written: nothing the browser can mend.
        Reply(json{{"type", "error"}, {"error", "unavailable"}, {"message", e.what()}}.dump());
    }
}

void TLinkService::Hello(const TReply& Reply)
{
    // KeyPair may create and store the key on first use, which is how this can raise into Handle's
    // catch.
    Reply(json{{"type", "hello"}, {"serverKey", LinkBase64(FStore.KeyPair().Public)}, {"version", 1}}.dump());
}

void TLinkService::Pair(const json& Message, const TReply& Reply)
{
    std::string clientKey;
    if (!LinkFromBase64(LinkText(Message, "clientKey"), clientKey) || clientKey.size() != kLinkKeyBytes) {
        Reply(LinkError("bad-request"));
        return;
    }
    // One pairing window at a time: a browser asking again meanwhile is refused.
    if (FPairing) {
        Reply(LinkError("refused"));
        return;
    }
    const std::string serverKey = FStore.KeyPair().Public;
    // The browser's suggested name is cut to its first 100 bytes. The code is derived from both
    // public keys.
    TPairRequest request{clientKey, LinkText(Message, "browser").substr(0, 100), PairingCode(serverKey, clientKey)};
    FPairing = true;
    std::weak_ptr<int> generation = FGeneration;
    // Cleared again when the window could not even be asked for.
    struct TPairingFlag {
        bool& Flag;
        bool Asked = false;
        // If AskPairing raises, Asked is still false, so FPairing is cleared while the exception
        // goes on to Handle.
        ~TPairingFlag()
        {
            if (!Asked)
                Flag = false;
        }
    } flag{FPairing};
    FAsker.AskPairing(request, [this, generation, clientKey, serverKey, Reply](std::optional<std::string> Name) {
        // After DropWaiting, FPairing was already reset there and may belong to a newer window, so
        // nothing is touched.
        if (generation.expired())
            return;
        FPairing = false;
        // A refusal and a name that cleans down to nothing are both answered as refused.
        const std::string name = Name ? LinkClientName(*Name) : std::string();
        if (name.empty()) {
            Reply(LinkError("refused"));
            return;
        }
        try {
            FStore.AddClient(name, clientKey);
        } catch (const std::exception& e) {
            Reply(json{{"type", "error"}, {"error", "unavailable"}, {"message", e.what()}}.dump());
            return;
        }
        Reply(json{{"type", "paired"}, {"serverKey", LinkBase64(serverKey)}}.dump());
    });
    // Set only after AskPairing returned. If it answered at once, its callback already cleared
    // FPairing.
    flag.Asked = true;
}

void TLinkService::Box(const json& Message, const TReply& Reply)
{
    std::string clientKey, nonce, box;
    // A key that does not decode to 32 bytes cannot belong to a paired browser, hence unpaired.
    if (!LinkFromBase64(LinkText(Message, "clientKey"), clientKey) || clientKey.size() != kLinkKeyBytes) {
        Reply(LinkError("unpaired"));
        return;
    }
    const std::optional<TLinkClient> client = FStore.ClientOf(clientKey);
    if (!client) {
        Reply(LinkError("unpaired"));
        return;
    }
    const TLinkKeyPair keys = FStore.KeyPair();
    TSecretString plain;
    if (!LinkFromBase64(LinkText(Message, "nonce"), nonce) || !LinkFromBase64(LinkText(Message, "box"), box) ||
        !OpenLinkBox(box, nonce, clientKey, keys.Secret, plain)) {
        Reply(LinkError("bad-box"));
        return;
    }
    // The secure copy is cleared right after parsing. The JSON tree carries the plaintext from
    // here and is wiped on every path below.
    json request = ParseLinkJson(plain.str());
    plain.Clear();
    auto opened = std::make_shared<json>(std::move(request));
    // This reply is still sealed, since the box opened with a paired browser's key.
    if (opened->is_discarded() || !opened->contains("time") || !(*opened)["time"].is_number()) {
        Seal(BadRequest("The request is no JSON object with a time."), nonce, clientKey, Reply);
        WipeLinkJson(*opened);
        return;
    }
    const auto time = (*opened)["time"].get<double>();
    // The fractional part of time is dropped. A rejected box is answered unsealed.
    if (!FReplay.Accept(nonce, static_cast<int64_t>(time), FClock())) {
        Reply(LinkError("replay"));
        WipeLinkJson(*opened);
        return;
    }
    std::weak_ptr<int> generation = FGeneration;
    // Shared so the request outlives Box while a site window is open.
    WithSite(*opened, *client, [this, generation, opened, nonce, clientKey, Reply](bool Allowed) {
        if (generation.expired())
            return;
        json answer;
        if (!Allowed) {
            answer = json{{"error", "denied"}};
        } else {
            try {
                answer = FRequests.Answer(*opened);
            } catch (const std::exception& e) {
                answer = BadRequest(e.what());
            }
        }
        WipeLinkJson(*opened);
        Seal(std::move(answer), nonce, clientKey, Reply);
    });
}

void TLinkService::WithSite(const json& Request, const TLinkClient& Client, std::function<void(bool)> Then)
{
    // Requests that name no page (folders) concern no site.
    if (!Request.contains("url")) {
        Then(true);
        return;
    }
    // An address that is no web page is no site to ask about: the requests refuse it.
    TSiteUrl page;
    if (!ParseSiteUrl(LinkText(Request, "url"), page, false) || (page.Scheme != "http" && page.Scheme != "https")) {
        Then(true);
        return;
    }
    const std::string site = SiteKey(page);
    switch (FStore.SiteDecision(site)) {
    case sdAllow:
        Then(true);
        return;
    case sdDeny:
        Then(false);
        return;
    case sdAsk:
        break;
    }
    // Requests of a site already being asked about wait for the same answer.
    auto& waiting = FSiteWaits[site];
    waiting.push_back(std::move(Then));
    if (waiting.size() > 1)
        return;
    std::weak_ptr<int> generation = FGeneration;
    FAsker.AskSite(site, Client.Name, [this, generation, site](bool Allowed) {
        if (generation.expired())
            return;
        try {
            FStore.SetSiteDecision(site, Allowed);
        } catch (const std::exception&) {
            // Not remembered: the next request asks again; this one has its answer.
        }
        // The list is moved out and erased before the callbacks run, so the iteration does not
        // depend on the map while the callbacks reply.
        const auto it = FSiteWaits.find(site);
        if (it == FSiteWaits.end())
            return;
        std::vector<std::function<void(bool)>> waiting = std::move(it->second);
        FSiteWaits.erase(it);
        for (auto& then : waiting)
            then(Allowed);
    });
}

void TLinkService::Seal(json Plain, const std::string& RequestNonce, const std::string& ClientKey,
                        const TReply& Reply)
{
    TJsonWipe wipePlain{Plain};
    // Each reply carries the request's nonce in base64 under "re" and is sealed under a fresh
    // nonce of its own.
    Plain["re"] = LinkBase64(RequestNonce);
    std::string text = Plain.dump();
    std::string reply;
    try {
        const std::string nonce = NewLinkNonce();
        const std::string box = SealLinkBox(text, nonce, ClientKey, FStore.KeyPair().Secret);
        reply = json{{"type", "box"}, {"nonce", LinkBase64(nonce)}, {"box", LinkBase64(box)}}.dump();
    } catch (const std::exception& e) {
        reply = json{{"type", "error"}, {"error", "unavailable"}, {"message", e.what()}}.dump();
    }
    // The dumped plaintext is wiped before Reply runs, so only the sealed text or the error
    // leaves.
    WipeString(text);
    Reply(reply);
}
