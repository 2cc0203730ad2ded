// The formats other programs export (their sample files in tests/data/transfer, written for these
// tests): what each reader makes of every odd case its format allows, how the format of an input
// is told from its first bytes, and what the readers refuse.
#include "transfer/Gzip.h"
#include "transfer/ImportReader.h"
#include "transfer/TransferError.h"
#include "transfer/TransferFormats.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace std::string_literals;

namespace {

// Reads the whole sample file from the test data directory's transfer folder as raw bytes. A
// missing file records a non-fatal failure and returns an empty text, so the test that uses it
// fails again at its own comparison.
std::string Sample(const std::string& Name)
{
    std::ifstream in(std::string(ZMB_TEST_DATA_DIR) + "/transfer/" + Name, std::ios::binary);
    EXPECT_TRUE(in.good()) << Name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every field of every entry, one line each, with the folders and the notices; or the message.
std::string Render(const std::string& Format, std::string Text, std::size_t PieceBytes = TImportSource::kPieceBytes,
                   const TImportLimits& Limits = {})
{
    // Renders the import as one string, so that a whole reading compares in a single EXPECT_EQ and
    // a difference shows the line where it starts. The folders come first, then one line per
    // entry, then the notices, each in the order the reader gives them.
    try {
        // "in.file" is the name the reader puts before its messages, which is why every expected
        // error begins with it. PieceBytes sets the size of the pieces the text is read in, and
        // Limits bounds what one entry may hold.
        const TImportData d = ReadImportText(Format, Text, "in.file", PieceBytes, Limits);
        std::string s;
        for (const TImportFolder& f : d.Folders)
            s += "folder " + ImportFolderPath(d.Folders, static_cast<int32_t>(&f - d.Folders.data())) + "\n";
        for (const TImportEntry& e : d.Entries) {
            s += e.Source + " " + std::string(CategoryName(e.Folder.Category));
            for (const std::string& n : e.Folder.Names)
                s += "/" + n;
            switch (e.Kind) {
            case ztNetItem:
                s += " web [" + e.Web.Caption + "|" + e.Web.UserName + "|" + std::string(e.Web.Password.str()) + "|" +
                     e.Web.Hyperlink + "|" + e.Web.Email + "|" + e.Web.Comments + "]";
                break;
            case ztBankItem:
                // The bank fields are rendered in a fixed order: bank name, account type, user
                // name, account, password, comments.
                s += " bank [" + e.Bank.BankName + "|" + e.Bank.AccType + "|" + e.Bank.UserName + "|" + e.Bank.Account +
                     "|" + std::string(e.Bank.Password.str()) + "|" + e.Bank.Comments + "]";
                break;
            // Every kind other than web and bank is rendered as a note. This is how a Bitwarden
            // item of an unknown type or an SSH key appears, since the reader makes each one a
            // general entry.
            default:
                s += " note [" + e.Note.Caption + "|" + e.Note.Comments + "]";
            }
            // Bare adds " or secret" to the label. The 1password sample's TOTP column gives
            // "{one-time TOTP or secret: ...}", while an entry without a setting shows nothing
            // here.
            if (e.Otp)
                s += " {one-time " + e.Otp->Label + (e.Otp->Bare ? " or secret" : "") + ": " +
                     std::string(e.Otp->Value.str()) + "}";
            // Extra values are what the entry's own fields had no room for, shown in the reader's
            // order. For example, Firefox's "{Form action: ...}" comes before "{Created: ...}".
            for (const auto& [label, value] : e.Extra)
                s += " {" + label + ": " + value + "}";
            // How explains a conversion, such as "(card: a bank entry, the security code as its
            // password)", and is left out when empty.
            if (!e.How.empty())
                s += " (" + e.How + ")";
            s += "\n";
        }
        for (const std::string& n : d.Notices)
            s += "note: " + n + "\n";
        return s;
    } catch (const ETransferError& e) {
        return "error " + e.Message();
    }
}

// The odd cases: a byte-order mark, CRLF rows, quoted fields with commas, doubled quotes and line
// breaks, empty fields and rows, columns in another order and letter case, non-ASCII text, escapes,
// values longer than a field (cut later, when stored), and what each format adds.
TEST(OtherFormats, OddSamplesKeepEveryFieldTheyHold)
{
    // Expected is the entire rendered text, the notices included. A notice that is added or
    // dropped therefore fails the case as surely as a changed field.
    const struct TCase {
        const char* Format;
        const char* File;
        std::string Expected;
    } cases[] = {
        {"chromium-csv", "chromium-odd.csv",
         "line 2 <网上信息> web [Shop, \"the best\"|user,with,commas|pa\"ss,word|https://shop.example.com/?a=1&b=2||"
         "line one\r\nline two, with \"quotes\"]\n"
         "line 5 <网上信息> web [中文站点|用户|密码|https://中文.example.cn/||]\n"
         "line 6 <网上信息> web [a-very-long-site-name.example.com-login|||https://long.example.com/||]\n"
         "note: 1 row without any text was skipped\n"},
        {"firefox-csv", "firefox-odd.csv",
         "line 2 <网上信息> web [shop.example.com:8080|a,b \"c\"|p,\"w\"\r\nnext line|"
         "https://user:pw@shop.example.com:8080/cart?x=1||] {Form action: https://shop.example.com} "
         "{Created: not a time}\n"
         "line 5 <网上信息> web [com.example.app|张三|口令|android://hash==@com.example.app/||] "
         "{Created: 1970-01-01T00:00:00.000Z} {Last used: 253402300800000} "
         "{Password changed: 2023-11-14T22:13:20.000Z}\n"
         "line 6 <网上信息> web [" + [] { std::string h; for (int i = 0; i < 20; ++i) h += "sub."; return h; }() +
             "example.com|||https://" + [] { std::string h; for (int i = 0; i < 20; ++i) h += "sub."; return h; }() +
             "example.com||]\n"
             "note: the titles are the links' hosts (the file has no titles)\n"
             "note: the column \"guid\" (the browser's own record ids, 2 rows) was left out\n"
             "note: 1 row without any text was skipped\n"},
        {"1password-csv", "1password-odd.csv",
         "line 2 <网上信息> web [Title, with comma||p\"w,1|||a, \"quoted\"\r\nnote] {one-time TOTP or secret: JBFHX9CSUMMI2IFV}\n"
         "line 5 <网上信息> web [" + [] { std::string t; for (int i = 0; i < 20; ++i) t += "标题"; return t; }() +
             "|||||] {Tags: 标签}\n"
             "note: the tags of 1 entry were kept in the comments (\"Tags: ...\"), not made folders\n"
             "note: 1 row without any text was skipped\n"},
        {"bitwarden-json", "bitwarden-odd.json",
         "folder <网上信息>/a\n"
         "folder <网上信息>/a/b\n"
         "items[0] <网上信息>/a/b web [Quote \"and\" comma, é 😀||p\\w|||] {one-time TOTP or secret: JBFHX9CSUMMI2IFV} "
         "{Collections: Team}\n"
         "items[1] <网上信息> web [" + [] { std::string t; for (int i = 0; i < 20; ++i) t += "标题"; return t; }() + "|" +
             std::string(40, 'u') + "|" + std::string(35, 'p') + "|https://" + std::string(90, 'x') + ".example.com||]\n"
             "items[2] <通用数据>/数字 id note [未来的类型|body] {Field: nameless} (an item of type 9, unknown here: a "
             "general entry)\n"
             "items[3] <通用数据> note [ssh|Private key: -----BEGIN KEY-----\nAAAA\n-----END KEY-----\nPublic key: "
             "ssh-ed25519 AAAA\nFingerprint: SHA256:abc] (SSH key: a general entry)\n"
             "items[4] <银行账号> bank [card without card|||||] (card: a bank entry, the security code as its password)\n"
             "items[5] <网上信息> web [login without login|||||] {Deleted: 2024-05-05T00:00:00.000Z}\n"
             "note: 1 folder id that items name is not in the file's folders: their items went to their categories "
             "themselves\n"
             "note: 1 card became a bank entry below <银行账号> (the security code as the password, the expiry in the "
             "comments)\n"
             "note: 1 SSH key became a general entry below <通用数据>\n"
             "note: 1 item of a type unknown here became a general entry\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string text = Sample(c.File);
        // The reading in the default piece size is the baseline that the smaller pieces below must
        // match byte for byte.
        EXPECT_EQ(Render(c.Format, text), c.Expected);
        // In pieces, a mark, a quoted field or a string cut anywhere, the same.
        for (const std::size_t piece : {1, 2, 5, 64})
            EXPECT_EQ(Render(c.Format, text, piece), c.Expected) << "in pieces of " << piece;
    }
}

TEST(OtherFormats, TheFormatIsToldByTheFirstBytes)
{
    // This is the smallest export of our own JSON kind. It serves the case where a name ending in
    // .csv must still be read as JSON.
    const std::string json = R"({"format":"zembrix-export","version":1,"web":[]})";
    const struct TCase {
        std::string Name, Text;
        // Why is checked only when Format is empty, meaning no format could be chosen. In that
        // case Why must be found within the guess's reason.
        std::string Format; // or, when empty, part of the reason
        std::string Why = "";
    } cases[] = {
        {"chromium.csv", Sample("chromium.csv"), "chromium-csv"},
        {"old.csv", "name,url,username,password\r\nx,https://x,u,p\r\n", "chromium-csv"},
        {"chromium-odd.csv", Sample("chromium-odd.csv"), "chromium-csv"},
        {"firefox.csv", Sample("firefox.csv"), "firefox-csv"},
        {"firefox-odd.csv", Sample("firefox-odd.csv"), "firefox-csv"},
        {"1password.csv", Sample("1password.csv"), "1password-csv"},
        {"1password-odd.csv", Sample("1password-odd.csv"), "1password-csv"},
        {"bitwarden.json", Sample("bitwarden.json"), "bitwarden-json"},
        {"bitwarden-odd.json", Sample("bitwarden-odd.json"), "bitwarden-json"},
        {"bitwarden-encrypted.json", Sample("bitwarden-encrypted.json"), "bitwarden-json"},
        // The content wins over the name, also packed.
        {"export.csv", json, "json"},
        {"vault.csv.gz", GzipCompress(Sample("bitwarden.json")), "bitwarden-json"},
        {"x.json", "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\",\"Icon\",\"Last Modified\","
                   "\"Created\"\r\n",
         "csv"},
        {"x.json", "Title,Notes\nonly the common columns\n", "csv"},
        {"x.json", "  \n<?xml version=\"1.0\"?><KeePassFile/>", "keepass-xml"},
        // Our lists may come before "format"; a first member cut by the end of the first bytes still counts.
        {"x.txt", R"({"notes":[{"title":")" + std::string(70000, 'n'), "json"},
        // Nothing to tell by but the name.
        {"empty.csv", " \r\n", "csv"},
        {"empty", "", "json"},
        // Two formats, or none.
        {"x.csv", "Title,Url,Username,Password,OTPAuth,Tags,Notes,Group\n", "",
         "CSV whose first row names the columns of 1password-csv and csv"},
        {"x.json", R"({"format":"zembrix-export","items":[]})", "",
         "a JSON object with the members of both a zembrix-cli export"},
        {"x.csv", "a,b,c\n1,2,3\n", "", "CSV whose first row names the columns of no format read here"},
        {"x.csv", "\"open,quote\n", "", "neither XML, JSON nor CSV with a header row"},
        {"x.json", R"({"data":"2.abc"})", "", "a JSON object whose first members are those of neither"},
        {"x.json", "[1,2]", "", "JSON, but no object"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The source gets its own copy of the text, so the read-back below compares against the
        // untouched c.Text.
        TImportSource in{std::string(c.Text), 4096};
        in.SetName(c.Name);
        const TFormatGuess g = GuessImportFormat(in);
        EXPECT_EQ(g.Format, c.Format) << g.Why;
        // rfind at position 0 is a prefix test. Only the cases named "empty…" hold no content to
        // tell by, so only they are guessed from the name: "empty.csv" holds only whitespace and
        // gives csv, while "empty" holds nothing and gives json.
        EXPECT_EQ(g.ByName, c.Name.rfind("empty", 0) == 0);
        if (c.Format.empty()) {
            // A refusal must name its reason. For example, "a,b,c" as the header row must say that
            // it names the columns of no format.
            EXPECT_NE(g.Why.find(c.Why), std::string::npos) << g.Why;
        }
        // The input reads from its start again.
        std::string again;
        // The loop stops at the first empty piece. Guessing must not consume the input, because
        // the reader that follows starts from the same source.
        for (std::string_view piece = in.Next(); !piece.empty(); piece = in.Next())
            again += piece;
        // For the gzip case the source yields the unpacked bytes, so the pieces must equal the
        // plain bitwarden.json sample rather than the packed text.
        EXPECT_EQ(again, in.Packed() ? Sample("bitwarden.json") : c.Text);
    }
}

TEST(OtherFormats, ReadersRefuseWhatIsNotTheirsAndNameWhere)
{
    TImportLimits small;
    // Only the case with 2100 bytes of notes passes these limits. Its 2000-byte bound is what the
    // entry's texts exceed.
    small.EntryTextBytes = 2000;
    // This is an unencrypted Bitwarden header with the items array left open. Each case appends
    // its items and closes the array and the object itself.
    const std::string bw = R"({"encrypted":false,"items":[)";
    const struct TCase {
        std::string Format, Text, Message;
        // Limits defaults to the readers' usual bounds for every case but the one that sets it.
        TImportLimits Limits = {};
    } cases[] = {
        {"bitwarden-json", Sample("bitwarden-encrypted.json"),
         "in.file: an encrypted Bitwarden export, which cannot be read here: export the vault again in the "
         "unencrypted JSON format"},
        // An export encrypted with the account's key still lists its items, as ciphertext.
        {"bitwarden-json", R"({"encrypted":true,"items":[{"type":"2.x|y"}]})", "in.file: an encrypted Bitwarden export"},
        {"bitwarden-json", R"({"folders":[]})", "in.file: not a Bitwarden JSON export: the document: \"items\" is missing"},
        {"bitwarden-json", R"({"encrypted":false})", "the document: \"items\" is missing"},
        {"bitwarden-json", R"({"folders":[{"name":"a"}],"items":[]})", "folders[0]: \"id\" is missing"},
        {"bitwarden-json", "[]", "in.file: not a Bitwarden JSON export: the document: an object expected"},
        {"bitwarden-json", R"({"items":{}})", "in.file: not a Bitwarden JSON export: items: an array expected"},
        {"bitwarden-json", bw + R"({"type":1},{"name":"x"}]})", "in.file: not a Bitwarden JSON export: items[1]: \"type\" is missing"},
        {"bitwarden-json", bw + R"({"type":"1"}]})", "items[0].type: a whole number expected"},
        {"bitwarden-json", bw + R"({"type":1,"login":[]}]})", "items[0].login: an object expected"},
        {"bitwarden-json", bw + R"({"type":1,"login":{"uris":[{"uri":{}}]}}]})", "items[0].login.uris[0].uri: a string expected"},
        {"bitwarden-json", bw + R"({"type":2,"fields":[7]}]})", "items[0].fields[0]: an object expected"},
        {"bitwarden-json", bw + R"({"type":2,"notes":"a\u0000b"}]})",
         "items[0].notes: the text holds a NUL character, which a box cannot store"},
        {"bitwarden-json", R"({"folders":[{"id":"f","name":"a"},{"id":"f","name":"b"}],"items":[]})",
         "folders[1].id: folder \"f\" is listed twice"},
        {"bitwarden-json", R"({"folders":[{"id":"f","name":")" + [] { std::string p; for (int i = 0; i < 64; ++i) p += "d/"; return p; }() + R"("}],"items":[]})",
         "folders[0]: the folder \"d/d/d/"},
        {"bitwarden-json", bw + R"({"type":2,"notes":")" + std::string(2100, 'n') + "\"}]}",
         "in.file: items[0]: its texts and values take more than 2000 bytes", small},
        {"bitwarden-json", bw + "\n{\"type\":2,}]}", "in.file: not JSON: parse error at line 2"},
        // A format forced on another's file.
        {"chromium-csv", Sample("firefox.csv"),
         "in.file: line 1: the first row does not name the columns (name,url,username,password,note)"},
        {"firefox-csv", Sample("chromium.csv"), "line 1: the first row does not name the columns (url,username,password,"
                                                "httpRealm,formActionOrigin,guid,timeCreated,timeLastUsed,timePasswordChanged)"},
        {"1password-csv", "Title,Notes\na,b\n", "line 1: the first row does not name the columns (Title,Url,Username,"},
        {"1password-csv", "Title,Url,Password\na,\"b\n", "in.file: not CSV: line 2: a quoted field in the row that starts here is never closed"},
        {"firefox-csv", "url,username,password,httpRealm\nhttps://x,\xFF,p,\n", "in.file: line 2: the text is not UTF-8"},
        {"chromium-csv", "name,url,username,password\nx,https://x,u,p\0q\n"s,
         "in.file: line 2: the field \"password\" holds a NUL character"},
        {"bitwarden-json", Sample("chromium.csv"), "in.file: not JSON: parse error at line 1"},
    };
    for (const TCase& c : cases) {
        // The default piece size is used, so each message here is the one a whole reading
        // produces.
        const std::string result = Render(c.Format, c.Text, TImportSource::kPieceBytes, c.Limits);
        // The prefix test makes sure every refusal comes back as an ETransferError whose message
        // begins with the input's name. A reading that succeeds renders entries instead and fails
        // here.
        EXPECT_EQ(result.rfind("error in.file: ", 0), 0u) << result;
        // Message is a substring, so a case can check just the part that names the fault and where
        // it is, such as "items[0].type", without the rest of the wording.
        EXPECT_NE(result.find(c.Message), std::string::npos) << c.Message << "\n=> " << result;
    }
}

} // namespace
