// The window's summary: the preview made while the input is checked gives what the preview that
// reads the input again gives (counts, warnings in their order, the box's refusal), for inputs
// whose entries come before the folders they name and for every format; and which formats make
// it without reading again.
#include "boxdata/BoxFixture.h"
#include "transfer/ImportRun.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string Sample(const std::string& Name)
{
    std::ifstream in(std::string(ZMB_TEST_DATA_DIR) + "/transfer/" + Name, std::ios::binary);
    EXPECT_TRUE(in.good()) << Name;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

const std::string kLong(300, 'x');

// Our JSON with the folders after the entries, a child listed before its parent; names cut and
// altered, a folder the box has, fields cut and altered, an attachment name cut.
const std::string kJsonFoldersLast =
    R"({"format": "zembrix-export", "version": 1,
"web": [{"folder": 22, "title": ")" + kLong + R"(", "user": "u", "password": "p", "comments": "笑 😀"},
        {"folder": 4, "title": "邮箱 😀", "link": ")" + kLong + R"("}],
"bank": [{"folder": 21, "bank": "招商银行", "account": ")" + kLong + R"("}],
"notes": [{"folder": 3, "title": "n", "body": "b",
           "attachments": [{"name": ")" + kLong + R"(.txt", "size": 3, "data": "YWJj"}]}],
"folders": [{"id": 22, "parent": 20, "sort": 5, "name": "子😀"},
            {"id": 20, "parent": 1, "sort": 10, "name": "一个很长的目录名字超过了三十个字节的宽度"},
            {"id": 4, "parent": 1, "sort": 10, "name": "电子邮件"},
            {"id": 21, "parent": 2, "sort": 10, "name": "招商银行"}]}
)";

// The same lists, the notes first: the storing reads the input once per list.
std::string JsonNotesFirst()
{
    std::string text = kJsonFoldersLast;
    const std::size_t notes = text.find("\"notes\"");
    const std::size_t folders = text.find("\"folders\"");
    const std::string list = text.substr(notes, folders - notes);
    text.erase(notes, folders - notes);
    text.insert(text.find("\"web\""), list);
    return text;
}

const std::string kCsvHeader = "\"Group\",\"Title\",\"Username\",\"Password\",\"URL\",\"Notes\"\r\n";

// Our CSV: folders the box has and new ones, one below another made on the way.
const std::string kCsv = kCsvHeader + "\"<网上信息>/电子邮件\",\"工作邮箱\",\"u\",\"p\",\"\",\"\"\r\n"
                                      "\"<网上信息>/新目录\",\"" + kLong + "\",\"u\",\"p\",\"\",\"\"\r\n"
                                      "\"<网上信息>/新目录/子😀\",\"a\",\"u\",\"p\",\"\",\"😀\"\r\n"
                                      "\"<银行账号>/招商银行\",\"招商银行\",\"张伟\",\"1\",\"\",\"\"\r\n"
                                      "\"<网上信息>/新目录\",\"b 😀\",\"u\",\"p\",\"\",\"\"\r\n"
                                      "\"<网上信息>/电子邮件\",\"two codes\",\"u\",\"p\",\"\","
                                      "\"otpauth://totp/x?secret=GEZDGNBVGY3TQOJQ\r\notpauth://totp/y?secret=GEZDGNBVGY3TQOJQ\"\r\n";

// Groups of another program under one root, which is left out only once every row is read.
const std::string kCsvOneRoot = kCsvHeader + "\"Root/a\",\"" + kLong + "\",\"u\",\"p\",\"\",\"\"\r\n"
                                             "\"Root/b😀\",\"t\",\"u\",\"p\",\"\",\"\"\r\n";

// More new folders than an import makes: the box refuses the last, after the warnings before it.
std::string CsvTooManyFolders()
{
    std::string text = kCsvHeader + "\"<网上信息>\",\"" + kLong + "\",\"u\",\"p\",\"\",\"\"\r\n";
    for (std::size_t i = 0; i <= kMaxImportFolders; ++i)
        text += "\"<网上信息>/f" + std::to_string(i) + "\",\"t\",\"\",\"\",\"\",\"\"\r\n";
    return text;
}

const std::string kBitwardenNoFolders =
    R"({"encrypted": false, "collections": [{"id": "c1", "name": "Team"}],
"items": [{"type": 1, "name": ")" + kLong + R"(", "collectionIds": ["c1"], "login": {"username": "u"}},
          {"type": 2, "name": "笔记 😀", "notes": "x"}]}
)";

// A folder and a collection after the items that name them.
const std::string kBitwardenFoldersLast =
    R"({"encrypted": false,
"items": [{"type": 1, "name": ")" + kLong + R"(", "folderId": "f1", "collectionIds": ["c1"]},
          {"type": 2, "name": "n", "folderId": "f2", "notes": "x"}],
"folders": [{"id": "f1", "name": "工作/一个很长的目录名字超过了三十个字节的宽度"}, {"id": "f2", "name": "私人"}],
"collections": [{"id": "c1", "name": "Team"}]}
)";

// A group whose name comes after its entries, and a subgroup between them.
const std::string kKeePassNameLast =
    "<KeePassFile><Root><Group>\n"
    "<Entry><String><Key>Title</Key><Value>" + kLong + "</Value></String></Entry>\n"
    "<Group><Entry><String><Key>Title</Key><Value>子 😀</Value></String></Entry><Name>子😀</Name></Group>\n"
    "<Entry><String><Key>Title</Key><Value>b</Value></String></Entry>\n"
    "<Name>一个很长的目录名字超过了三十个字节的宽度</Name></Group></Root></KeePassFile>\n";

struct TPreviewed {
    TImportCounts Counts;
    std::vector<std::string> Warnings;
    std::string Error;
    bool ReadAgain = false; // the preview reported reading
};

std::string CountsText(const TImportCounts& C)
{
    std::ostringstream s;
    s << C.Web << " web, " << C.Bank << " bank, " << C.Notes << " notes, " << C.Attachments << " attachments, "
      << C.FoldersCreated << " made, " << C.FoldersReused << " reused, " << C.FieldsCut << " cut, " << C.TextsAltered
      << " altered, " << C.OtpWarnings << " one-time settings warned";
    return s.str();
}

class ImportPreviewTest : public TBoxFixture {
protected:
    // The preview of Input after Check, or after CheckPreviewing keeping Kept warnings.
    TPreviewed Preview(const std::string& Input, const std::string& Format, bool WhileReading,
                       std::size_t Kept = 100000)
    {
        TPreviewed p;
        try {
            TImportRun run(Input, Format, FFile);
            if (WhileReading)
                run.CheckPreviewing(FMgr, Kept);
            else
                run.Check();
            TImportEvents events;
            events.OnWarning = [&p](const std::string& Line) { p.Warnings.push_back(Line); };
            events.OnProgress = [&p](int64_t, int64_t) { p.ReadAgain = true; };
            p.Counts = run.Preview(FMgr, events);
        } catch (const ETransferError& e) {
            p.Error = e.what();
        }
        return p;
    }
};

TEST_F(ImportPreviewTest, ThePreviewMadeWhileReadingIsThePreviewThatReadsAgain)
{
    const struct {
        const char* Name;
        const char* Format;
        std::string Text;
        bool Folded; // made while reading
    } cases[] = {
        {"json, folders last", "json", kJsonFoldersLast, true},
        {"json, notes first", "json", JsonNotesFirst(), false},
        {"csv", "csv", kCsv, true},
        {"csv, one root", "csv", kCsvOneRoot, false},
        {"csv, too many folders", "csv", CsvTooManyFolders(), true},
        {"chromium", "chromium-csv", Sample("chromium-odd.csv"), true},
        {"firefox", "firefox-csv", Sample("firefox-odd.csv"), true},
        {"1password", "1password-csv", Sample("1password-odd.csv"), true},
        {"bitwarden, no folders", "bitwarden-json", kBitwardenNoFolders, true},
        {"bitwarden, folders last", "bitwarden-json", kBitwardenFoldersLast, false},
        {"bitwarden, folders first", "bitwarden-json", Sample("bitwarden-odd.json"), false},
        {"keepass, names last", "keepass-xml", kKeePassNameLast, false},
    };
    const std::vector<char> box = ReadFile(FFile);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string input = Path("input");
        std::ofstream(input, std::ios::binary | std::ios::trunc) << c.Text;
        const TPreviewed read = Preview(input, c.Format, false);
        ASSERT_TRUE(!read.Warnings.empty() || !read.Error.empty()) << "a case that shows nothing";
        if (read.Error.empty()) { // the window counts the warnings it does not list
            EXPECT_EQ(read.Warnings.size(), read.Counts.FieldsCut + read.Counts.TextsAltered + read.Counts.OtpWarnings);
        }

        const TPreviewed made = Preview(input, c.Format, true);
        EXPECT_EQ(made.Error, read.Error);
        EXPECT_EQ(CountsText(made.Counts), CountsText(read.Counts));
        EXPECT_EQ(made.Warnings, read.Warnings);
        EXPECT_EQ(made.ReadAgain, !c.Folded);

        // What the window lists: the first warnings, however the preview was made.
        const TPreviewed firstTwo = Preview(input, c.Format, true, 2);
        const std::size_t listed = c.Folded ? std::min<std::size_t>(2, read.Warnings.size()) : read.Warnings.size();
        EXPECT_EQ(firstTwo.Warnings, std::vector<std::string>(read.Warnings.begin(), read.Warnings.begin() + listed));
        EXPECT_EQ(CountsText(firstTwo.Counts), CountsText(read.Counts));
    }
    EXPECT_TRUE(ReadFile(FFile) == box) << "a preview writes nothing";
}

} // namespace
