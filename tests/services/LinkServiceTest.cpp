/*
 * Tests TLinkService, which handles one text message at a time and answers through a callback,
 * sometimes only later. Plain "hello" and "pair" messages get plain JSON answers. A "box" message
 * is opened with the store's server key and the sender's paired key, checked against replay and
 * age, and held on the asker's answer when its site is new. Only then does TEchoRequests answer
 * it, and the reply is sealed back. TQueuedAsker keeps each question's answer function so the test
 * decides when and how the user answers, and FNow is the service's clock.
 */
#include "services/LinkService.h"

#include "services/LinkJson.h"
#include "services/PairingCode.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using nlohmann::json;

namespace {

// Echoes each request's action, counting what reached the box.
class TEchoRequests : public TLinkRequests {
public:
    json Answer(const json& Request) override
    {
        ++Answered;
        return json{{"did", Request.value("action", "")}};
    }
    int Answered = 0;
};

// Keeps each question for the test to answer.
class TQueuedAsker : public TLinkAsker {
public:
    void AskPairing(const TPairRequest& Request, std::function<void(std::optional<std::string>)> Answer) override
    {
        Pairings.push_back(Request);
        PairAnswers.push_back(std::move(Answer));
    }
    void AskSite(const std::string& Site, const std::string& Browser, std::function<void(bool)> Answer) override
    {
        Sites.push_back(Site + " " + Browser);
        SiteAnswers.push_back(std::move(Answer));
    }
    std::vector<TPairRequest> Pairings;
    std::vector<std::function<void(std::optional<std::string>)>> PairAnswers;
    std::vector<std::string> Sites;
    std::vector<std::function<void(bool)>> SiteAnswers;
};

class LinkServiceTest : public ::testing::Test {
protected:
    // The reply to Message, "" while none has come.
    std::shared_ptr<std::string> Send(const std::string& Message)
    {
        auto reply = std::make_shared<std::string>();
        // The shared string outlives this call, so an answer given later, once the asker has been
        // answered, still lands where the test reads it.
        FService.Handle(Message, [reply](const std::string& Text) {
            EXPECT_TRUE(reply->empty()) << "answered twice";
            *reply = Text;
        });
        return reply;
    }

    // Asks "hello" each time it is called. Since the store keeps the key, repeated calls agree.
    std::string ServerKey()
    {
        return json::parse(*Send(R"({"type":"hello"})"))["serverKey"].get<std::string>();
    }

    void Pair(const std::string& Name)
    {
        // Registers the fixture's client key directly in the store, without going through the
        // pairing question.
        FStore.AddClient(Name, FClient.Public);
    }

    // A request as a paired browser seals it.
    std::string Sealed(json Request, const std::string& Nonce, const TLinkKeyPair& Client)
    {
        std::string server;
        LinkFromBase64(ServerKey(), server);
        // Sealed to the server key that "hello" reports, using the client's secret key, as the
        // service expects to open it.
        const std::string box = SealLinkBox(Request.dump(), Nonce, server, Client.Secret);
        return json{{"type", "box"}, {"clientKey", LinkBase64(Client.Public)}, {"nonce", LinkBase64(Nonce)},
                    {"box", LinkBase64(box)}}
            .dump();
    }

    // The reply's plaintext, after checking it is a box to the client that answers the nonce.
    json Opened(const std::string& Reply, const std::string& RequestNonce)
    {
        const json outer = json::parse(Reply);
        EXPECT_EQ(outer.value("type", ""), "box") << Reply;
        std::string nonce, box, server;
        LinkFromBase64(outer.value("nonce", ""), nonce);
        LinkFromBase64(outer.value("box", ""), box);
        LinkFromBase64(ServerKey(), server);
        TSecretString plain;
        // Returns null JSON when the reply does not open, so the comparisons against expected
        // objects fail visibly.
        if (!OpenLinkBox(box, nonce, server, FClient.Secret, plain))
            return json();
        json inner = json::parse(plain.str());
        // The reply echoes the request's nonce in "re" and carries a fresh nonce of its own. "re"
        // is then removed so callers compare only the answer.
        EXPECT_EQ(inner.value("re", ""), LinkBase64(RequestNonce));
        EXPECT_NE(nonce, RequestNonce);
        inner.erase("re");
        return inner;
    }

    json Request(const std::string& Action, const std::string& Url = "")
    {
        // "time" carries FNow in milliseconds, as the 59000 and 61000 steps of the replay test
        // show.
        json r{{"action", Action}, {"time", FNow}};
        if (!Url.empty())
            r["url"] = Url;
        return r;
    }

    TTempDir FDir;
    // The file lives in a fresh temporary folder, so each test starts with no key, no clients and
    // no site decisions.
    TLinkStore FStore{FDir / "Zembrix.ini"};
    TEchoRequests FRequests;
    TQueuedAsker FAsker;
    int64_t FNow = 1700000000000;
    // FService is declared after the store, the requests and the asker that it is given. Its clock
    // reads FNow at every call, so a test moves time by changing FNow.
    TLinkService FService{FStore, FRequests, FAsker, [this] { return FNow; }};
    TLinkKeyPair FClient = NewLinkKeyPair();
};

TEST_F(LinkServiceTest, HelloGivesTheKeptServerKey)
{
    const json hello = json::parse(*Send(R"({"type":"hello"})"));
    EXPECT_EQ(hello["type"], "hello");
    EXPECT_EQ(hello["version"], 1);
    EXPECT_EQ(hello["serverKey"], LinkBase64(FStore.KeyPair().Public));
}

TEST_F(LinkServiceTest, PairingWaitsForTheUserWhoNamesTheBrowser)
{
    // The pair request stays unanswered until the user decides. The code shown to the user is
    // computed from the server key first and the client key second.
    const auto reply = Send(json{{"type", "pair"}, {"clientKey", LinkBase64(FClient.Public)}, {"browser", "Firefox"}}.dump());
    EXPECT_TRUE(reply->empty());
    ASSERT_EQ(FAsker.Pairings.size(), 1u);
    std::string server;
    LinkFromBase64(ServerKey(), server);
    EXPECT_EQ(FAsker.Pairings[0].Code, PairingCode(server, FClient.Public));
    EXPECT_EQ(FAsker.Pairings[0].Browser, "Firefox");
    // A second browser meanwhile is refused rather than stacking windows.
    const auto second = Send(json{{"type", "pair"}, {"clientKey", LinkBase64(NewLinkKeyPair().Public)}}.dump());
    EXPECT_EQ(json::parse(*second)["error"], "refused");

    // The name the user typed is trimmed and loses its brackets before it is stored, as
    // LinkClientName does.
    FAsker.PairAnswers[0](std::string("  Firefox [work]  "));
    EXPECT_EQ(json::parse(*reply), (json{{"type", "paired"}, {"serverKey", ServerKey()}}));
    ASSERT_EQ(FStore.Clients().size(), 1u);
    EXPECT_EQ(FStore.Clients()[0].Name, "Firefox work");
    EXPECT_EQ(FStore.Clients()[0].PublicKey, FClient.Public);
}

TEST_F(LinkServiceTest, RefusedPairingStoresNothing)
{
    const auto reply = Send(json{{"type", "pair"}, {"clientKey", LinkBase64(FClient.Public)}}.dump());
    FAsker.PairAnswers.at(0)(std::nullopt);
    EXPECT_EQ(json::parse(*reply)["error"], "refused");
    EXPECT_TRUE(FStore.Clients().empty());
    // This client key is refused as a bad request without a question to the user.
    EXPECT_EQ(json::parse(*Send(R"({"type":"pair","clientKey":"c2hvcnQ="})"))["error"], "bad-request");
}

TEST_F(LinkServiceTest, BoxesOfStrangersAndBrokenBoxesAreRefusedInPlain)
{
    Pair("Chromium");
    const std::string nonce = NewLinkNonce();
    const TLinkKeyPair stranger = NewLinkKeyPair();
    // A well-formed box from a key that was never paired gets a plain error rather than a sealed
    // one.
    EXPECT_EQ(*Send(Sealed(Request("folders"), nonce, stranger)), LinkError("unpaired"));

    json tampered = json::parse(Sealed(Request("folders"), nonce, FClient));
    std::string box;
    LinkFromBase64(tampered["box"].get<std::string>(), box);
    box[0] ^= 1;
    tampered["box"] = LinkBase64(box);
    EXPECT_EQ(*Send(tampered.dump()), LinkError("bad-box"));
    json truncated = json::parse(Sealed(Request("folders"), nonce, FClient));
    truncated["box"] = LinkBase64(box.substr(0, box.size() - 3));
    EXPECT_EQ(*Send(truncated.dump()), LinkError("bad-box"));
    // Unparsable text is a bad frame, while parsable JSON of an unknown type is a bad request.
    EXPECT_EQ(*Send("{not json"), LinkError("bad-frame"));
    EXPECT_EQ(*Send(R"({"type":"sing"})"), LinkError("bad-request"));
    // None of the refused messages reached the requests.
    EXPECT_EQ(FRequests.Answered, 0);
}

TEST_F(LinkServiceTest, ReplayedOrStaleRequestsAreRefused)
{
    Pair("Chromium");
    const std::string nonce = NewLinkNonce();
    const std::string message = Sealed(Request("folders"), nonce, FClient);
    EXPECT_EQ(Opened(*Send(message), nonce), (json{{"did", "folders"}}));
    // The same message with the same nonce, sent again, is refused.
    EXPECT_EQ(*Send(message), LinkError("replay"));
    FNow += 59000;
    EXPECT_EQ(*Send(message), LinkError("replay")); // still remembered within the window

    json old = Request("folders");
    // A time 61 s before or after the service's clock is refused as a replay, even with a fresh
    // nonce.
    old["time"] = FNow - 61000;
    EXPECT_EQ(*Send(Sealed(old, NewLinkNonce(), FClient)), LinkError("replay"));
    json ahead = Request("folders");
    ahead["time"] = FNow + 61000;
    EXPECT_EQ(*Send(Sealed(ahead, NewLinkNonce(), FClient)), LinkError("replay"));
    // Only the first message was served.
    EXPECT_EQ(FRequests.Answered, 1);

    json noTime{{"action", "folders"}};
    const std::string n2 = NewLinkNonce();
    // A sealed request with no time still gets a sealed reply, and that reply carries bad-request.
    EXPECT_EQ(Opened(*Send(Sealed(noTime, n2, FClient)), n2)["error"], "bad-request");
}

TEST_F(LinkServiceTest, FirstRequestOfASiteAsksOnceAndTheAnswerIsKept)
{
    Pair("Chromium");
    const std::string n1 = NewLinkNonce(), n2 = NewLinkNonce();
    // Both requests to the same origin wait on one question. The site is given as scheme, host and
    // port, with 443 filled in for https, followed by the client's stored name.
    const auto first = Send(Sealed(Request("logins", "https://www.example.com/login"), n1, FClient));
    const auto second = Send(Sealed(Request("fill", "https://www.example.com/other"), n2, FClient));
    EXPECT_TRUE(first->empty());
    ASSERT_EQ(FAsker.Sites, std::vector<std::string>{"https://www.example.com:443 Chromium"});
    // The single answer releases both waiting replies and stores sdAllow for the site.
    FAsker.SiteAnswers[0](true);
    EXPECT_EQ(Opened(*first, n1), (json{{"did", "logins"}}));
    EXPECT_EQ(Opened(*second, n2), (json{{"did", "fill"}}));
    EXPECT_EQ(FStore.SiteDecision("https://www.example.com:443"), sdAllow);

    // Remembered: no more questions for that site; another port is another site.
    const std::string n3 = NewLinkNonce();
    EXPECT_EQ(Opened(*Send(Sealed(Request("logins", "https://www.example.com/"), n3, FClient)), n3)["did"], "logins");
    const std::string n4 = NewLinkNonce();
    // Port 8443 is a separate site, so it gets its own question.
    const auto other = Send(Sealed(Request("logins", "https://www.example.com:8443/"), n4, FClient));
    ASSERT_EQ(FAsker.SiteAnswers.size(), 2u);
    FAsker.SiteAnswers[1](false);
    EXPECT_EQ(Opened(*other, n4), (json{{"error", "denied"}}));
    const std::string n5 = NewLinkNonce();
    // The remembered denial is answered at once, with no new question.
    EXPECT_EQ(Opened(*Send(Sealed(Request("fill", "https://www.example.com:8443/"), n5, FClient)), n5),
              (json{{"error", "denied"}}));
    EXPECT_EQ(FAsker.SiteAnswers.size(), 2u);
    // The count of 3 is the two released requests plus the one for the already-allowed site.
    // Denied requests never reach the requests object.
    EXPECT_EQ(FRequests.Answered, 3);

    // No web page, no site to ask about: left to the requests, which refuse it.
    const std::string n6 = NewLinkNonce();
    EXPECT_EQ(Opened(*Send(Sealed(Request("logins", "file:///etc/passwd"), n6, FClient)), n6)["did"], "logins");
    EXPECT_EQ(FAsker.SiteAnswers.size(), 2u);
}

TEST_F(LinkServiceTest, DroppedWaitsAreNeverAnswered)
{
    Pair("Chromium");
    const auto site = Send(Sealed(Request("logins", "https://example.com/"), NewLinkNonce(), FClient));
    const auto pair = Send(json{{"type", "pair"}, {"clientKey", LinkBase64(NewLinkKeyPair().Public)}}.dump());
    // DropWaiting forgets the pending site and pairing waits. Answers that come afterwards do
    // nothing: no reply is sent, no request is served and no client is stored.
    FService.DropWaiting();
    FAsker.SiteAnswers.at(0)(true);
    FAsker.PairAnswers.at(0)(std::string("late"));
    EXPECT_TRUE(site->empty());
    EXPECT_TRUE(pair->empty());
    EXPECT_EQ(FRequests.Answered, 0);
    // The single client is the one from Pair. The late pairing answer added none.
    EXPECT_EQ(FStore.Clients().size(), 1u);
}

} // namespace
