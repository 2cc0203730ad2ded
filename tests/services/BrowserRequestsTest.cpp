/*
 * Tests TBrowserRequests, which answers JSON requests chosen by their "action" field ("logins",
 * "fill", "known", "folders" and "save") against the box held by the fixture's FMgr. SetUp puts
 * net entries into folder 1 and its "论坛账号" subfolder, with varied links, schemes and sort codes
 * and one entry carrying an otpauth line, and adds a bank entry in folder 2. These entries let
 * host matching, ordering, scheme rules and folder kinds each be checked. The save callback
 * records every (folder, id) pair it receives, so a test can confirm that a refused save reported
 * nothing.
 */
#include "services/BrowserRequests.h"

#include "boxdata/BoxFixture.h"
#include "boxdata/OtpCode.h"

using nlohmann::json;

namespace {

class BrowserRequestsTest : public TBoxFixture {
protected:
    void SetUp() override
    {
        TBoxFixture::SetUp();
        TZembraFolders web;
        // Folder 1 is the one replies call "<网上信息>". The forum subfolder's id is looked up by name
        // rather than assumed, and the assertion below stops the test if the box lacks that
        // folder.
        FMgr.GetFolderList(1, web);
        for (const TZembraFolder& f : web)
            if (f.Name == "论坛账号")
                FForums = f.ID;
        ASSERT_NE(FForums, 0);
        FExact = Add(1, "Example", "alice", "pw-alice", "https://www.example.com/login", 10);
        FSub = Add(FForums, "Example login", "bob", "pw-bob", "login.example.com", 10);
        FGithub = Add(1, "Pages", "carol", "pw-carol", "https://carol.github.io/", 20);
        FPlain = Add(1, "Old site", "dave", "pw-dave", "http://www.example.com", 30);
        // The comments field holds an otpauth URI on its own line, which the fill test expects a
        // current code from.
        FOtp = Add(1, "With code", "erin", "pw-erin", "https://www.example.com", 40,
                   "note\notpauth://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ\n");
        // A bank entry puts an item of another kind in the box, besides the net entries.
        TZmbBankItem bank;
        bank.FolderID = 2;
        bank.BankName = "Bank";
        int32_t id = 0;
        FMgr.AddBankItem(bank, id);
    }

    // Builds the entry with the fixture's Net helper, stores it and returns the id that AddNetItem
    // writes back. The result of AddNetItem itself is not checked.
    int32_t Add(int32_t Folder, const std::string& Title, const std::string& User, const std::string& Password,
                const std::string& Link, int32_t SortCode, const std::string& Comments = "")
    {
        TZmbNetItem item = Net(Folder, Title, SortCode);
        item.UserName = User;
        item.Password = Password;
        item.Hyperlink = Link;
        item.Comments = Comments;
        int32_t id = 0;
        FMgr.AddNetItem(item, id);
        return id;
    }

    json Ask(json Request) { return FRequests.Answer(Request); }

    // Keeps only the ids of a logins reply, in reply order, so the order-sensitive comparisons
    // stay short.
    std::vector<int32_t> LoginIds(const std::string& Url)
    {
        std::vector<int32_t> ids;
        const json reply = Ask({{"action", "logins"}, {"url", Url}});
        for (const json& e : reply["entries"])
            ids.push_back(e["id"].get<int32_t>());
        return ids;
    }

    int32_t FForums = 0, FExact = 0, FSub = 0, FGithub = 0, FPlain = 0, FOtp = 0;
    std::vector<std::pair<int32_t, int32_t>> FSaved;
    // FSaved is declared before this member, so it is already constructed when the callback that
    // appends to it is stored. FMgr comes from the base fixture.
    TBrowserRequests FRequests{FMgr, [this](int32_t Folder, int32_t ID) { FSaved.emplace_back(Folder, ID); }};
};

TEST_F(BrowserRequestsTest, LoginsListMatchingEntriesExactHostFirstWithoutPasswords)
{
    // The query string does not affect matching.
    const json reply = Ask({{"action", "logins"}, {"url", "https://www.example.com/login?x=1"}});
    // An https page may take an entry saved for http.
    ASSERT_EQ(reply["entries"].size(), 4u);
    EXPECT_EQ(reply["entries"][0], (json{{"id", FExact}, {"title", "Example"}, {"user", "alice"}, {"folder", "<网上信息>"}}));
    EXPECT_EQ(reply["entries"][1]["id"], FPlain);
    EXPECT_EQ(reply["entries"][2]["id"], FOtp);
    EXPECT_EQ(reply["entries"][3], (json{{"id", FSub}, {"title", "Example login"}, {"user", "bob"},
                                         {"folder", "<网上信息>\\论坛账号"}}));
    // Every fixture password starts with "pw-", so this proves that no password appears anywhere
    // in the serialized reply.
    EXPECT_EQ(reply.dump().find("pw-"), std::string::npos);

    // An http page gets only the http entry; another site under github.io nothing.
    EXPECT_EQ(LoginIds("http://www.example.com/"), std::vector<int32_t>{FPlain});
    EXPECT_TRUE(LoginIds("https://mallory.github.io/").empty());
    // A host that merely begins with an entry's host does not match.
    EXPECT_TRUE(LoginIds("https://www.example.com.evil.test/").empty());
    // A non-web scheme makes the request malformed, rather than producing an empty list.
    EXPECT_EQ(Ask({{"action", "logins"}, {"url", "file:///etc/passwd"}})["error"], "bad-request");
}

TEST_F(BrowserRequestsTest, FillGivesTheEntryOnlyForItsSiteWithTheCurrentCode)
{
    // FSub's link has no scheme, yet it fills on an https page of its exact host.
    EXPECT_EQ(Ask({{"action", "fill"}, {"url", "https://login.example.com/"}, {"id", FSub}}),
              (json{{"user", "bob"}, {"password", "pw-bob"}}));
    // The OTP clock is pinned to 59 seconds so the code is fixed. It is then cleared with an empty
    // function so later code reads the normal clock.
    SetOtpClock([] { return int64_t{59}; });
    const json withCode = Ask({{"action", "fill"}, {"url", "https://www.example.com/"}, {"id", FOtp}});
    SetOtpClock({});
    EXPECT_EQ(withCode["password"], "pw-erin");
    EXPECT_EQ(withCode["otp"], "287082"); // RFC 6238's SHA-1 vector at 59 s, six digits

    const json noMatch{{"error", "no-match"}};
    // Three failures give the same answer: another domain, an https entry asked from an http page,
    // and an id that does not exist.
    EXPECT_EQ(Ask({{"action", "fill"}, {"url", "https://www.example.org/"}, {"id", FExact}}), noMatch);
    EXPECT_EQ(Ask({{"action", "fill"}, {"url", "http://www.example.com/"}, {"id", FExact}}), noMatch);
    EXPECT_EQ(Ask({{"action", "fill"}, {"url", "https://www.example.com/"}, {"id", 9999}}), noMatch);
    // A fill request with no id is malformed rather than unmatched.
    EXPECT_EQ(Ask({{"action", "fill"}, {"url", "https://www.example.com/"}}).value("error", ""), "bad-request");
}

TEST_F(BrowserRequestsTest, KnownNeedsUserPasswordAndSite)
{
    const auto known = [this](const char* Url, const char* User, const char* Password) {
        return Ask({{"action", "known"}, {"url", Url}, {"user", User}, {"password", Password}})["known"].get<bool>();
    };
    // shop.example.com is accepted for bob's login.example.com entry, so a site match need not be
    // the same host. The user name and the password must both agree as well.
    EXPECT_TRUE(known("https://shop.example.com/", "bob", "pw-bob"));
    EXPECT_FALSE(known("https://shop.example.com/", "bob", "pw-new"));
    EXPECT_FALSE(known("https://shop.example.com/", "eve", "pw-bob"));
    EXPECT_FALSE(known("https://example.org/", "bob", "pw-bob"));
}

TEST_F(BrowserRequestsTest, FoldersAreTheWebFoldersByPath)
{
    // The web folder and its subfolders come back as backslash-joined paths in this order. The
    // bank folder does not appear.
    const json reply = Ask({{"action", "folders"}});
    EXPECT_EQ(reply["default"], "<网上信息>");
    EXPECT_EQ(reply["folders"], (json{"<网上信息>", "<网上信息>\\电子邮件", "<网上信息>\\ＱＱ号码", "<网上信息>\\论坛账号",
                                      "<网上信息>\\游戏账号", "<网上信息>\\其它密码"}));
}

TEST_F(BrowserRequestsTest, SaveStoresANewWebEntryAfterTheOthers)
{
    const json reply = Ask({{"action", "save"}, {"url", "https://new.example.net/signin?token=abc#x"}, {"title", "New"},
                            {"user", "frank"}, {"password", "pw-frank"}, {"folder", "<网上信息>\\论坛账号"}});
    ASSERT_EQ(reply.value("saved", false), true) << reply.dump();
    const int32_t id = reply["id"].get<int32_t>();
    TZmbNetItem item;
    ASSERT_TRUE(FMgr.GetNetItem(id, item));
    EXPECT_EQ(item.FolderID, FForums);
    EXPECT_EQ(item.Caption, "New");
    EXPECT_EQ(item.UserName, "frank");
    EXPECT_EQ(item.Password.str(), "pw-frank");
    EXPECT_EQ(item.Hyperlink, "https://new.example.net/signin"); // no query: it may carry a token
    // 20 is ten above the highest sort code already in 论坛账号, which is FSub's 10.
    EXPECT_EQ(item.SortCode, 20);
    // The callback ran exactly once, with the target folder and the new id.
    EXPECT_EQ(FSaved, (std::vector<std::pair<int32_t, int32_t>>{{FForums, id}}));
    // The stored link, stripped of its path details, is found again by host.
    EXPECT_EQ(LoginIds("https://new.example.net/"), std::vector<int32_t>{id});
}

TEST_F(BrowserRequestsTest, SaveRefusesWhatTheEditorRefuses)
{
    const json base{{"action", "save"}, {"url", "https://x.example.net/"}, {"title", "T"}, {"user", "u"},
                    {"password", "p"}, {"folder", "<网上信息>"}};
    // Each case changes one field of an otherwise valid request. The 31-byte title sits one past
    // the limit. The 16 CJK characters show that the limit counts bytes rather than characters,
    // since 30 ASCII characters would pass.
    struct TCase {
        const char* Key;
        std::string Value;
        const char* Message; // the start of the refusal
    } cases[] = {
        {"title", std::string(31, 'a'), "“标题”最多只能保存 30 个字节"},
        {"title", "标题标题标题标题标题标题标题标题", "“标题”最多只能保存 30 个字节"},
        {"user", "a😀", "“用户”含有密码箱无法保存的字符"},
        {"password", std::string(40, 'p'), "“密码”最多只能保存 30 个字节"},
        {"title", "", "请输入标题"},
        {"folder", "<银行账号>\\招商银行", "the folder \"<银行账号>\\招商银行\" holds bank entries, not web entries"},
        {"folder", "<网上信息>\\没有", "没有这个目录"},
    };
    for (const TCase& c : cases) {
        json request = base;
        request[c.Key] = c.Value;
        const json reply = Ask(request);
        EXPECT_EQ(reply.value("error", ""), "bad-request") << c.Key << " " << c.Value;
        // rfind with position 0 returns 0 only when the message starts with the expected text, so
        // anything after that prefix may vary.
        EXPECT_EQ(reply.value("message", "").rfind(c.Message, 0), 0u) << reply.dump();
    }
    EXPECT_TRUE(FSaved.empty());
    // 40 is FOtp's sort code, still the highest in folder 1, so none of the refused cases stored
    // an entry there.
    EXPECT_EQ(FMgr.GetNetMaxSortCode(1), 40); // nothing stored
}

} // namespace
