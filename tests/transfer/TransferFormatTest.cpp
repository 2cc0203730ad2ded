// The export formats without a box: every writer read back by its reader with every field of
// every kind, and what the readers make of files written elsewhere, malformed ones included.
#include "transfer/TransferError.h"
#include "transfer/Base64.h"
#include "transfer/FormatCsv.h"
#include "transfer/FormatJson.h"
#include "transfer/FormatKeePassXml.h"
#include "transfer/Gzip.h"
#include "transfer/ImportReader.h"
#include "transfer/SecretMemory.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// ---- a small box, as an export reads it ----

TSnapshotFolder Folder(int32_t ID, int32_t Parent, const std::string& Name, int32_t Sort)
{
    // Only the folder's own record is set here; Sample fills in Children and Parent afterwards, as
    // indexes into its folder vector rather than as IDs.
    TSnapshotFolder f;
    f.Folder = {ID, Parent, Name, Sort};
    return f;
}

// Deterministic bytes, so a check can rebuild the expected content from the size alone. Because
// 7919 is odd, each run of 256 consecutive indexes yields every byte value once: index 0 gives 0,
// index 1 gives 7919 % 256 = 239, index 2 gives 222.
std::string Binary(std::size_t Size)
{
    std::string b;
    for (std::size_t i = 0; i < Size; ++i)
        b.push_back(static_cast<char>((i * 7919) % 256)); // zero bytes and every other value
    return b;
}

// Builds a box with seven folders, three of them top-level, holding three web items, one bank item
// and one note with two attachments. Names, passwords and comments carry XML specials, CSV quotes
// and commas, CRLF and LF breaks, blank lines and edge spaces, so every writer must escape them
// and every reader must restore them byte for byte.
TBoxSnapshot Sample()
{
    TBoxSnapshot s;
    s.Name = "家";
    s.Folders = {Folder(1, 0, "<网上信息>", 1),
                 Folder(4, 1, "电子邮件", 10),
                 Folder(18, 4, "子 & <目录>", 5),
                 Folder(2, 0, "<银行账号>", 2),
                 Folder(9, 2, "招商银行", 10),
                 Folder(3, 0, "<通用数据>", 3),
                 Folder(15, 3, "重要纪事", 10)};
    // Children hold indexes into s.Folders: index 0 (ID 1) holds index 1 (ID 4), which holds index
    // 2 (ID 18); index 3 (ID 2) holds index 4 (ID 9); index 5 (ID 3) holds index 6 (ID 15).
    s.Folders[0].Children = {1};
    s.Folders[1].Children = {2};
    s.Folders[3].Children = {4};
    s.Folders[5].Children = {6};
    // Parent is derived from Children here so the two links cannot disagree; the top-level folders
    // are never anyone's child and keep the Parent their default gives.
    for (std::size_t i = 0; i < s.Folders.size(); ++i)
        for (const std::size_t c : s.Folders[i].Children)
            s.Folders[c].Parent = i;
    // The indexes of the three top-level folders, whose IDs 1, 2 and 3 are the category numbers
    // the checks expect back.
    s.Categories = {0, 3, 5};

    TZmbNetItem w;
    w.ID = 7;
    w.FolderID = 4;
    w.Caption = "工作邮箱";
    w.UserName = "张伟";
    // A quote, a comma, an ampersand, angle brackets and non-ASCII letters in one value.
    w.Password = "p\"á,55&<中>";
    w.Hyperlink = "https://mail.example.com/?a=1&b=2";
    w.Email = "zw@example.com";
    // A CRLF, a lone LF, a blank line and spaces at both ends, all of which must survive each
    // format unchanged.
    w.Comments = "第一行\r\n第二行, \"quoted\"\n\n  indented  \n";
    w.SortCode = 10;
    s.Folders[1].Web.push_back(w);
    TZmbNetItem w2;
    w2.ID = 8;
    w2.FolderID = 4;
    w2.Caption = "labels in the comments";
    // Lines shaped like labels; the checks expect them kept in Comments and not read into Email.
    w2.Comments = "E-mail: not a field\nComments: nor this";
    w2.SortCode = 20;
    s.Folders[1].Web.push_back(w2);
    TZmbNetItem w3;
    w3.ID = 9;
    w3.FolderID = 18;
    // A caption of spaces only, with a negative sort code, one level deeper, in folder ID 18.
    w3.Caption = "   ";
    w3.SortCode = -5;
    s.Folders[2].Web.push_back(w3);

    TZmbBankItem b;
    b.ID = 1;
    b.FolderID = 9;
    b.BankName = "招商银行";
    b.AccType = "一卡通";
    b.UserName = "张伟";
    b.Account = "6225 8812 3456 7890";
    b.Password = "246810";
    b.Comments = "网银\n两行";
    b.SortCode = 10;
    s.Folders[4].Bank.push_back(b);

    TSnapshotNote n;
    n.Item.ID = 3;
    n.Item.FolderID = 15;
    n.Item.Caption = "家里";
    n.Item.Comments = "Wi-Fi 密码：sunflower\r\n\t缩进\n";
    n.Item.SortCode = 30;
    // a1 spans 70000 bytes, so every byte value occurs many times; a2 has Size 0 and no Bin, to
    // see an empty attachment come back as an empty one.
    TAttachData a1;
    a1.ID = 1;
    a1.Name = "路由器 设置.bin";
    a1.Bin = Binary(70000);
    a1.Size = 70000;
    TAttachData a2;
    a2.ID = 2;
    a2.Name = "empty";
    a2.Size = 0;
    n.Attachments = {a1, a2};
    s.Folders[6].Notes.push_back(n);
    // The counts match the items added above: three web, one bank, one note, two attachments.
    s.WebCount = 3;
    s.BankCount = 1;
    s.NoteCount = 1;
    s.AttachmentCount = 2;
    return s;
}

// Runs one writer into a fresh TSecretText and hands back its text as an ordinary string, which a
// reader then takes by reference.
std::string Write(const std::function<void(TSecretText&)>& Writer)
{
    TSecretText out;
    Writer(out);
    return out.Str();
}

// Linear search for the first entry whose Caption() matches, or nullptr; the pointer points into
// Data.Entries and is valid only while Data lives.
const TImportEntry* Find(const TImportData& Data, const std::string& Caption)
{
    for (const TImportEntry& e : Data.Entries)
        if (e.Caption() == Caption)
            return &e;
    return nullptr;
}

std::vector<std::string> Names(std::initializer_list<const char*> L)
{
    return std::vector<std::string>(L.begin(), L.end());
}

// The names below the category of the folder Ref puts an entry in.
std::vector<std::string> NamesOf(const TImportData& D, const TImportFolderRef& Ref)
{
    // Climbs from Ref.Index through Parent links until an index below zero, putting each name in
    // front, so the result runs top-down; Ref.Names go at the end. For a chain 1 → 0 → -1 the
    // result is {Folders[0].Name, Folders[1].Name}; a negative Index yields Ref.Names alone. The
    // category itself never appears.
    std::vector<std::string> names;
    for (int32_t i = Ref.Index; i >= 0; i = D.Folders[static_cast<std::size_t>(i)].Parent)
        names.insert(names.begin(), D.Folders[static_cast<std::size_t>(i)].Name);
    names.insert(names.end(), Ref.Names.begin(), Ref.Names.end());
    return names;
}

// The message the reader raised for Text.
std::string Rejection(const std::function<TImportData(std::string&, const std::string&)>& Reader, std::string Text)
{
    // Text is a copy because readers take it by non-const reference and may wipe it. An accepted
    // text yields "(accepted)", which no expected fragment contains, so the caller's find check
    // fails and prints that word.
    try {
        Reader(Text, "in.file");
    } catch (const ETransferError& e) {
        // Every rejection in these tables is expected to be of kind tfRejected; the message is
        // streamed to show what came instead.
        EXPECT_EQ(e.Fault(), tfRejected) << e.Message();
        return e.Message();
    }
    return "(accepted)";
}

// ---- tests ----

TEST(TransferFormat, EveryWriterIsReadBackWithEveryFieldOfEveryKind)
{
    // One sample feeds all three writers; the lambdas below capture it by reference.
    const TBoxSnapshot snap = Sample();
    struct TCase {
        const char* Name;
        std::function<void(TSecretText&)> Write;
        std::function<TImportData(std::string&, const std::string&)> Read;
        // Attachments says the format carries attachments (CSV does not); SortCodes says it keeps
        // sort codes and folder records (only JSON here).
        bool Attachments, SortCodes;
    } cases[] = {
        {"json", [&](TSecretText& o) { WriteJsonExport(snap, o); }, ReadJsonImport, true, true},
        {"csv", [&](TSecretText& o) { WriteCsvExport(snap, o); }, ReadCsvImport, false, false},
        {"keepass-xml",
         [&](TSecretText& o) {
             std::vector<std::string> warnings;
             WriteKeePassXmlExport(snap, o, warnings);
             // The sample has no control characters and no two attachments of one name, so this
             // writer is expected to warn of nothing; the last test in the namespace provokes both
             // warnings.
             EXPECT_TRUE(warnings.empty());
         },
         ReadKeePassXmlImport, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::string text = Write(c.Write);
        // The written text is handed over as the reader's mutable input, with "export" as its
        // source name.
        const TImportData d = c.Read(text, "export");
        // The streamed front() runs only when the check fails, that is only when Notices has an
        // element.
        EXPECT_TRUE(d.Notices.empty()) << d.Notices.front();
        // Five entries: w, w2, w3, the bank item and the note; a format that dropped or duplicated
        // one stops here.
        ASSERT_EQ(d.Entries.size(), 5u);

        const TImportEntry* w = Find(d, "工作邮箱");
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->Kind, ztNetItem);
        // Category is the ID of the top folder the item sat under in Sample: 1 for web, 2 for
        // bank, 3 for notes.
        EXPECT_EQ(w->Folder.Category, 1);
        // The category folder is not among the names: only 电子邮件 lies between it and the entry.
        EXPECT_EQ(NamesOf(d, w->Folder), Names({"电子邮件"}));
        EXPECT_EQ(w->Web.UserName, "张伟");
        EXPECT_EQ(w->Web.Password.str(), "p\"á,55&<中>");
        EXPECT_EQ(w->Web.Hyperlink, "https://mail.example.com/?a=1&b=2");
        EXPECT_EQ(w->Web.Email, "zw@example.com");
        EXPECT_EQ(w->Web.Comments, "第一行\r\n第二行, \"quoted\"\n\n  indented  \n");
        // Extra empty means each field found its own place and none fell back to a labelled line.
        EXPECT_TRUE(w->Extra.empty());
        const TImportEntry* w2 = Find(d, "labels in the comments");
        ASSERT_NE(w2, nullptr);
        // w2's comments open with an E-mail label, yet Email must stay empty and Comments whole.
        EXPECT_EQ(w2->Web.Email, "");
        EXPECT_EQ(w2->Web.Comments, "E-mail: not a field\nComments: nor this");
        const TImportEntry* w3 = Find(d, "   ");
        ASSERT_NE(w3, nullptr);
        // w3 sits two levels below its category: 电子邮件 (ID 4), then 子 & <目录> (ID 18).
        EXPECT_EQ(NamesOf(d, w3->Folder), Names({"电子邮件", "子 & <目录>"}));

        const TImportEntry* b = Find(d, "招商银行");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Kind, ztBankItem);
        EXPECT_EQ(b->Folder.Category, 2);
        EXPECT_EQ(b->Bank.AccType, "一卡通");
        EXPECT_EQ(b->Bank.UserName, "张伟");
        EXPECT_EQ(b->Bank.Account, "6225 8812 3456 7890");
        EXPECT_EQ(b->Bank.Password.str(), "246810");
        EXPECT_EQ(b->Bank.Comments, "网银\n两行");
        EXPECT_TRUE(b->Extra.empty());

        const TImportEntry* n = Find(d, "家里");
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->Kind, ztCommItem);
        EXPECT_EQ(n->Folder.Category, 3);
        EXPECT_EQ(NamesOf(d, n->Folder), Names({"重要纪事"}));
        EXPECT_EQ(n->Note.Comments, "Wi-Fi 密码：sunflower\r\n\t缩进\n");
        EXPECT_TRUE(n->Extra.empty());
        // CSV carries no attachments, so the note is expected back with none rather than with them
        // inlined.
        if (c.Attachments) {
            ASSERT_EQ(n->Attachments.size(), 2u);
            EXPECT_EQ(n->Attachments[0].Name, "路由器 设置.bin");
            EXPECT_EQ(n->Attachments[0].Bin.str(), Binary(70000));
            EXPECT_EQ(n->Attachments[0].Size, 70000);
            EXPECT_EQ(n->Attachments[1].Name, "empty");
            // The empty attachment comes back present with an empty content.
            EXPECT_EQ(n->Attachments[1].Bin.str(), "");
        } else
            EXPECT_TRUE(n->Attachments.empty());

        if (c.SortCodes) {
            EXPECT_EQ(w3->SortCode, -5);
            // JSON yields four folder records, those of IDs 4, 18, 9 and 15 in Sample; the three
            // categories stay implicit.
            ASSERT_EQ(d.Folders.size(), 4u); // the categories are not created
            // {1, 1, {}} is a reference with Category 1, Index 1 and no extra names; index 1's
            // Parent is 0, so the chain reads 电子邮件, then 子 & <目录>.
            EXPECT_EQ(NamesOf(d, {1, 1, {}}), Names({"电子邮件", "子 & <目录>"}));
            EXPECT_EQ(d.Folders[1].SortCode, 5);
        } else {
            // File order stands for the order within a folder.
            EXPECT_LT(w - d.Entries.data(), w2 - d.Entries.data());
        }
    }
}

TEST(TransferFormat, KeePassXmlOfAnotherProgramMapsForeignEntriesAndRefusesWhatItCannotRead)
{
    // As the usual managers write it: a root group, history, tags, a custom string, a pooled
    // gzip binary and a recycle bin.
    const std::string file = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<KeePassFile>
	<Meta>
		<Generator>Other</Generator>
		<RecycleBinEnabled>True</RecycleBinEnabled>
		<RecycleBinUUID>cmVjeWNsZWJpbnV1aWQxMg==</RecycleBinUUID>
		<Binaries>
			<Binary ID="0" Compressed="True">H4sIAAAAAAAAA8tIzcnJ5wIAIDA6NgYAAAA=</Binary>
		</Binaries>
	</Meta>
	<Root>
		<Group>
			<UUID>cm9vdGdyb3VwdXVpZDEyMw==</UUID>
			<Name>Passwords</Name>
			<Entry>
				<String><Key>Title</Key><Value>at the root</Value></String>
			</Entry>
			<Group>
				<Name>网上</Name>
				<Group>
					<Name>子</Name>
					<Entry>
						<Tags>work;mail</Tags>
						<String><Key>Notes</Key><Value>第一行
第二行</Value></String>
						<String><Key>Password</Key><Value ProtectInMemory="True">secret密码</Value></String>
						<String><Key>Title</Key><Value>条目一</Value></String>
						<String><Key>URL</Key><Value>http://x.cn</Value></String>
						<String><Key>UserName</Key><Value>张三</Value></String>
						<String><Key>PIN</Key><Value>1234</Value></String>
						<History><Entry><String><Key>Title</Key><Value>old</Value></String></Entry></History>
					</Entry>
					<Entry>
						<String><Key>Title</Key><Value>扫描件</Value></String>
						<String><Key>UserName</Key><Value>u</Value></String>
						<String><Key>Notes</Key><Value>n</Value></String>
						<Binary><Key>附件.txt</Key><Value Ref="0"/></Binary>
						<Binary><Key>inline.txt</Key><Value>aW5saW5l</Value></Binary>
					</Entry>
				</Group>
			</Group>
			<Group>
				<UUID>cmVjeWNsZWJpbnV1aWQxMg==</UUID>
				<Name>Recycle Bin</Name>
				<Entry><String><Key>Title</Key><Value>deleted</Value></String></Entry>
			</Group>
			<Group><Name>empty</Name></Group>
		</Group>
	</Root>
</KeePassFile>
)";
    // Copied because the reader clears its input, as the next check expects.
    std::string text = file;
    const TImportData d = ReadKeePassXmlImport(text, "in.xml");
    EXPECT_EQ(text, ""); // wiped
    // Three entries: the one at the root and the two in 子; the recycle bin's entry and the one
    // inside History are not among them.
    ASSERT_EQ(d.Entries.size(), 3u);
    // An entry in the root group lands in category 1 with no folder names: the root group's own
    // name, Passwords, is not mirrored.
    EXPECT_EQ(d.Entries[0].Web.Caption, "at the root");
    EXPECT_EQ(d.Entries[0].Folder.Category, 1);
    EXPECT_TRUE(d.Entries[0].Folder.Names.empty());

    const TImportEntry& web = d.Entries[1];
    EXPECT_EQ(web.Kind, ztNetItem);
    EXPECT_EQ(web.Folder.Category, 1);
    EXPECT_EQ(NamesOf(d, web.Folder), Names({"网上", "子"}));
    EXPECT_EQ(web.Web.Caption, "条目一");
    EXPECT_EQ(web.Web.UserName, "张三");
    EXPECT_EQ(web.Web.Password.str(), "secret密码");
    EXPECT_EQ(web.Web.Hyperlink, "http://x.cn");
    EXPECT_EQ(web.Web.Comments, "第一行\n第二行");
    // The custom PIN string and the Tags element have no field in a web item, so they are kept as
    // labelled lines, in this order.
    EXPECT_EQ(web.Extra, (std::vector<TLabelledLine>{{"PIN", "1234"}, {"Tags", "work;mail"}}));
    EXPECT_NE(web.How.find("foreign entry from group \"网上/子\""), std::string::npos) << web.How;
    EXPECT_NE(web.Source.find("line 22"), std::string::npos) << web.Source;

    const TImportEntry& files = d.Entries[2];
    // An entry carrying binaries is read as a note, category 3, so its UserName, for which notes
    // have no field, goes to Extra.
    EXPECT_EQ(files.Kind, ztCommItem);
    EXPECT_EQ(files.Folder.Category, 3);
    EXPECT_EQ(NamesOf(d, files.Folder), Names({"网上", "子"}));
    EXPECT_EQ(files.Note.Caption, "扫描件");
    EXPECT_EQ(files.Note.Comments, "n");
    EXPECT_EQ(files.Extra, (std::vector<TLabelledLine>{{"UserName", "u"}}));
    ASSERT_EQ(files.Attachments.size(), 2u);
    EXPECT_EQ(files.Attachments[0].Name, "附件.txt");
    // Ref="0" is resolved through the pooled binary marked Compressed and unpacked; the expected
    // content is "hello\n".
    EXPECT_EQ(files.Attachments[0].Bin.str(), "hello\n");
    // The second binary holds its base64 inline, with no Ref.
    EXPECT_EQ(files.Attachments[1].Bin.str(), "inline");

    // Every group is mirrored, the empty one too (and below <通用数据> the one whose entry carries
    // files); the recycle bin and the history are left out and said so.
    ASSERT_EQ(d.Folders.size(), 5u);
    // {1, 4, {}} names folder index 4 under category 1: the group named empty, which holds no
    // entries and is still mirrored.
    EXPECT_EQ(NamesOf(d, {1, 4, {}}), Names({"empty"}));
    // One notice per thing left out: first the recycle bin, then the history versions.
    ASSERT_EQ(d.Notices.size(), 2u);
    EXPECT_NE(d.Notices[0].find("recycle bin"), std::string::npos);
    EXPECT_NE(d.Notices[1].find("1 older versions"), std::string::npos);

    // The first two rows share one text, so the message's prefix and its position are checked
    // separately.
    struct TBad {
        std::string Text, InMessage;
    } bad[] = {
        {"<KeePassFile><Root><Group>\n<Entry>\n</Group></Root></KeePassFile>", "in.file: not XML: "},
        {"<KeePassFile><Root><Group>\n<Entry>\n</Group></Root></KeePassFile>", "at line 3, column"},
        {"<?xml version=\"1.0\"?>\n<Database/>", "line 2: the document is <Database>"},
        {"<KeePassFile><Meta/></KeePassFile>", "has no <Root>"},
        {"<KeePassFile><Root>\n<Group><Entry><String><Key>Password</Key>\n<Value Protected=\"True\">x2Fk</Value>"
         "</String></Entry></Group></Root></KeePassFile>",
         "line 3: a protected value is enciphered"},
        {"<KeePassFile><Root><Group>\n\n<Entry><Binary><Key>a</Key><Value Ref=\"7\"/></Binary></Entry>"
         "</Group></Root></KeePassFile>",
         "line 3: the binary 7 is not in <Meta><Binaries>"},
        {"<KeePassFile><Root><Group><Entry><Binary><Key>a</Key><Value>not*base64</Value></Binary></Entry>"
         "</Group></Root></KeePassFile>",
         "not base64"},
        {"<KeePassFile><Root><Group><Entry><Binary><Key>a</Key><Value Compressed=\"True\">aGVsbG8=</Value>"
         "</Binary></Entry></Group></Root></KeePassFile>",
         "no complete gzip stream"},
        {"<KeePassFile><Root><Group><Entry><String><Key>Title</Key><Value>\xC3\x28</Value></String></Entry>"
         "</Group></Root></KeePassFile>",
         "not UTF-8"},
    };
    // Rejection runs a second time only when the check fails, to print the message it got.
    for (const TBad& b : bad)
        EXPECT_NE(Rejection(ReadKeePassXmlImport, b.Text).find(b.InMessage), std::string::npos)
            << b.InMessage << ": " << Rejection(ReadKeePassXmlImport, b.Text);
}

TEST(TransferFormat, CsvOfAnotherProgramAndMalformedCsvNameTheirLines)
{
    // A root group starting every path, a BOM, CRLF rows, quotes doubled, a line break and
    // spaces inside fields, columns in another order and an extra one.
    std::string text = "\xEF\xBB\xBF\"Title\",\"Group\",\"Extra\",\"Username\",\"Password\",\"URL\",\"Notes\",\"TOTP\"\r\n"
                       "\"条目一\",\"Passwords/网上/子\",\"x\",\"张三\",\"se\"\"cret\",\"http://x.cn\",\"第一行\r\n第二行\","
                       "\"otpauth://totp/x\"\r\n"
                       " plain ,Passwords,,u,,,, \r\n"
                       ",,,,,,,\r\n";
    // The BOM is skipped and columns are found by header name, so their order does not matter, and
    // the Extra column yields no labelled line.
    const TImportData d = ReadCsvImport(text, "in.csv");
    // The last row, every field empty, is dropped and counted in a notice, leaving two entries.
    ASSERT_EQ(d.Entries.size(), 2u);
    const TImportEntry& e = d.Entries[0];
    EXPECT_EQ(e.Kind, ztNetItem);
    // Source names the line the record starts on.
    EXPECT_EQ(e.Source, "line 2");
    EXPECT_EQ(NamesOf(d, e.Folder), Names({"网上", "子"}));
    // A doubled quote inside a quoted field reads as one quote.
    EXPECT_EQ(e.Web.Password.str(), "se\"cret");
    // The CRLF inside the quoted Notes is kept as it stands.
    EXPECT_EQ(e.Web.Comments, "第一行\r\n第二行");
    EXPECT_TRUE(e.Extra.empty());
    // The TOTP column becomes the entry's Otp, keeping its header as the label.
    ASSERT_TRUE(e.Otp);
    EXPECT_EQ(e.Otp->Label, "TOTP");
    EXPECT_EQ(e.Otp->Value.str(), "otpauth://totp/x");
    EXPECT_EQ(d.Entries[1].Source, "line 4");
    EXPECT_EQ(d.Entries[1].Web.Caption, " plain "); // spaces belong to the field
    // The group Passwords alone is the dropped root name, leaving no folder names.
    EXPECT_TRUE(NamesOf(d, d.Entries[1].Folder).empty());
    ASSERT_EQ(d.Notices.size(), 2u);
    EXPECT_NE(d.Notices[0].find("\"Passwords\", the first group name"), std::string::npos) << d.Notices[0];
    EXPECT_NE(d.Notices[1].find("1 row without any text"), std::string::npos) << d.Notices[1];

    // Our own categories come back as their kinds, with the labelled lines read.
    text = "Group,Title,Username,Password,Notes\n"
           "<银行账号>/招商银行,招商银行,张伟,1,\"Account type: 一卡通\nAccount number: 6225\nComments: 网银\"\n"
           "<通用数据>,n,u,,body\n";
    // The category name in Group decides the kind; the Notes of a bank row are split by their
    // labels into AccType, Account and Comments.
    const TImportData ours = ReadCsvImport(text, "in.csv");
    ASSERT_EQ(ours.Entries.size(), 2u);
    EXPECT_EQ(ours.Entries[0].Kind, ztBankItem);
    EXPECT_EQ(ours.Entries[0].Bank.AccType, "一卡通");
    EXPECT_EQ(ours.Entries[0].Bank.Account, "6225");
    EXPECT_EQ(ours.Entries[0].Bank.Comments, "网银");
    EXPECT_EQ(ours.Entries[1].Kind, ztCommItem);
    // Notes have no user name, so the Username column becomes a labelled line.
    EXPECT_EQ(ours.Entries[1].Extra, (std::vector<TLabelledLine>{{"Username", "u"}}));
    // No notice: there is neither an unknown root group nor an empty row.
    EXPECT_TRUE(ours.Notices.empty());

    // Each text breaks the CSV in a way the message is expected to place by its line.
    struct TBad {
        std::string Text, InMessage;
    } bad[] = {
        {"Title,Notes\na,b\n\"c\"x,d\n", "in.file: not CSV: line 3"},
        {"Title,Notes\na,\"open\nstill open\n", "not CSV: line 2: a quoted field"},
        {"Title,Notes\na,b\"c\n", "not CSV: line 2"},
        {"", "line 1: the file holds no header row"},
        {"a,b\n1,2\n", "line 1: the first row does not name the columns"},
        {"Title\nok\n\xFF\xFE\n", "line 3: the text is not UTF-8"},
    };
    for (const TBad& b : bad)
        EXPECT_NE(Rejection(ReadCsvImport, b.Text).find(b.InMessage), std::string::npos)
            << b.InMessage << ": " << Rejection(ReadCsvImport, b.Text);
}

TEST(TransferFormat, MalformedJsonNamesTheLineOrElement)
{
    // An opening with the expected format and version that ends in a comma, so each case adds
    // members and closes the object.
    const std::string head = R"({"format":"zembrix-export","version":1,)";
    // The cases run from bad syntax to a wrong format, an unknown version, a missing member,
    // folders outside the categories, a parent loop, a missing parent, a dangling folder
    // reference, a wrong type, bad base64 and missing or empty attachment data.
    struct TBad {
        std::string Text, InMessage;
    } bad[] = {
        {"{\n\"format\": \"zembrix-export\",\n\"version\": 1,,\n}", "not JSON: parse error at line 3"},
        {R"({"format":"other","version":1})", "format: \"zembrix-export\" expected"},
        {R"({"format":"zembrix-export","version":2})", "version 2 is not known"},
        {head + R"("folders":[{"id":4,"parent":1,"name":"a"}]})", "folders[0]: \"sort\" is missing"},
        {head + R"("folders":[{"id":40,"parent":0,"name":"a","sort":1}]})", "none of the three categories"},
        {head + R"("folders":[{"id":4,"parent":5,"name":"a","sort":1},{"id":5,"parent":4,"name":"b","sort":1}]})",
         "its parents form a loop"},
        {head + R"("folders":[{"id":4,"parent":77,"name":"a","sort":1}]})", "parent folder 77 is not in the file"},
        {head + R"("web":[{"folder":1,"title":"t"},{"folder":12,"title":"u"}]})", "web[1].folder: folder 12"},
        {head + R"("bank":[{"folder":2,"password":7}]})", "bank[0].password: a string expected"},
        {head + R"("notes":[{"folder":3,"attachments":[{"name":"a","data":"YWJj!"}]}]})",
         "notes[0].attachments[0].data: not base64"},
        {head + R"("notes":[{"folder":3,"attachments":[{"name":"a"}]}]})", "\"data\" is missing"},
        {head + R"("notes":[{"folder":3,"attachments":[{"name":"a","size":30000000,"data":""}]}]})",
         "notes[0].attachments[0].data: empty, but the size is 30000000 bytes: the attachment's content is not in the "
         "file"},
    };
    for (const TBad& b : bad)
        EXPECT_NE(Rejection(ReadJsonImport, b.Text).find(b.InMessage), std::string::npos)
            << b.InMessage << ": " << Rejection(ReadJsonImport, b.Text);
    // The text the parser last read (perhaps a password) stays out of the message.
    EXPECT_EQ(Rejection(ReadJsonImport, head + "\"web\":[{\"password\":\"hunter2\x01\"}]}").find("hunter2"),
              std::string::npos);
}

// The JSON reader is our own (it hands long strings over in pieces): what RFC 8259 takes and
// refuses, and where it says a text stops being JSON.
TEST(TransferFormat, JsonIsReadAsTheGrammarSays)
{
    // Opens a web array with one item in folder 1; each case adds members and closes with }]}.
    const std::string head = R"({"format":"zembrix-export","version":1,"web":[{"folder":1,)";
    const struct TGood {
        std::string Member, Title;
    } good[] = {
        {R"("title":"\u00e9\ud83d\ude00\/\"\\\b\f\n\r\t")", "\xC3\xA9\xF0\x9F\x98\x80/\"\\\b\f\n\r\t"},
        {R"("title":"中文","x":[-0,0.5e-3,1E+2,true,false,null,{},[]])", "中文"},
        {" \t\r\n\"title\" \n:\n \"t\" ", "t"},
    };
    // Each good member must give exactly one entry with the expected caption: the first decodes
    // every escape, a surrogate pair included, to UTF-8; the second follows the title with an
    // extra member holding every kind of value; the third puts all four whitespace characters
    // around the tokens.
    for (const TGood& g : good) {
        std::string text = head + g.Member + "}]}";
        const TImportData d = ReadJsonImport(text, "in.json");
        ASSERT_EQ(d.Entries.size(), 1u) << g.Member;
        EXPECT_EQ(d.Entries[0].Web.Caption, g.Title) << g.Member;
    }
    const struct TBad {
        std::string Text, InMessage;
    } bad[] = {
        {"", "line 1, column 0: syntax error: unexpected end of input"},
        {head + R"("title":01}]})", "syntax error: a malformed number"},
        {head + R"("title":1.}]})", "syntax error: a malformed number"},
        {head + R"("title":+1}]})", "syntax error: a value expected"},
        {head + R"("title":"t",}]})", "syntax error: a member name expected"},
        {head + R"("title":"t"},]})", "syntax error: unexpected ']'"},
        {head + R"("title":tru}]})", "syntax error: an invalid literal"},
        {head + R"("title":"\x"}]})", "invalid string: an unknown escape"},
        {head + R"("title":"\u12g4"}]})", "invalid string: \\u must be followed by four hex digits"},
        {head + R"("title":"\udc00"}]})", "a surrogate \\u escape without its other half"},
        {head + R"("title":"\ud800\u0041"}]})", "a surrogate \\u escape without its other half"},
        {head + "\"title\":\"a\tb\"}]}", "the control character U+0009 must be escaped"},
        {head + "\"title\":\"\xC0\xAF\"}]}", "invalid string: ill-formed UTF-8"},
        {head + "\"title\":\"\xED\xA0\x80\"}]}", "invalid string: ill-formed UTF-8"},
        {head + R"("title":"t"}]} {})", "syntax error: text after the end of the document"},
        {head + "\n\"title\":\"open", "line 2, column 13: syntax error: unexpected end of input"},
        {head + R"("title":"t"]}]})", "syntax error: unexpected ']'"},
    };
    // Every syntax fault is expected under one common prefix, followed by the position and the
    // kind of fault.
    for (const TBad& b : bad) {
        const std::string message = Rejection(ReadJsonImport, b.Text);
        EXPECT_NE(message.find("in.file: not JSON: parse error at line "), std::string::npos) << message;
        EXPECT_NE(message.find(b.InMessage), std::string::npos) << b.InMessage << ": " << message;
    }
}

// What an input may hold, at limits small enough to reach here; the tool's own are reached end
// to end (tests/cli/HostileInputTest.cpp).
TEST(TransferFormat, ReadersRefuseWhatGoesBeyondTheLimitsAndNameWhere)
{
    // Limits small enough to exceed with short texts: 4096 input bytes, 1000 bytes of attachments,
    // 2000 bytes of text per entry.
    TImportLimits limits;
    limits.InputBytes = 4096;
    limits.AttachmentBytes = 1000;
    limits.EntryTextBytes = 2000;
    const std::string json = R"({"format":"zembrix-export","version":1,)";
    const std::string pooled = "<KeePassFile><Meta><Binaries><Binary ID=\"0\">" + EncodeBase64(std::string(600, 'p')) +
                               "</Binary></Binaries></Meta><Root><Group><Name>r</Name>" +
                               std::string("<Entry><Binary><Key>f</Key><Value Ref=\"0\"/></Binary></Entry>\n") +
                               "<Entry><Binary><Key>g</Key><Value Ref=\"0\"/></Binary></Entry></Group></Root></KeePassFile>";
    // The packed JSON is small but unpacks past 4096 bytes; the web item has two texts of 1500
    // bytes, 3000 together; two attachments of 600 make 1200; a 1025-byte folder name meets a
    // 1024-byte cap not set through TImportLimits; the CSV rows pass the field and row limits.
    const struct TCase {
        std::string Format, Text, InMessage;
    } cases[] = {
        {"json", GzipCompress(json + "\"x\":\"" + std::string(5000, ' ') + "\"}"),
         "gzip-packed, and it unpacks to more than 4096 bytes"},
        {"json", json + R"("web":[{"folder":1,"comments":")" + std::string(1500, 'c') + R"(","x":")" +
                     std::string(1500, 'x') + "\"}]}",
         "web[0]: its texts and values take more than 2000 bytes"},
        {"json", json + R"("notes":[{"folder":3,"attachments":[{"name":"a","data":")" +
                     EncodeBase64(std::string(600, 'a')) + R"("},{"name":"b","data":")" +
                     EncodeBase64(std::string(600, 'b')) + "\"}]}]}",
         "notes[0]: the attachments take more than 1000 bytes together"},
        {"json", json + R"("folders":[{"id":4,"parent":1,"name":")" + std::string(1025, 'n') + R"(","sort":1}]})",
         "folders[0].name: longer than 1024 bytes"},
        {"keepass-xml", pooled, "line 1: the attachments take more than 1000 bytes together"},
        {"keepass-xml",
         "<KeePassFile><Root><Group><Name>r</Name><Entry><String><Key>Notes</Key><Value>" + std::string(2001, 'v') +
             "</Value></String></Entry></Group></Root></KeePassFile>",
         "line 1: <Value> holds more than 2000 bytes of text"},
        {"keepass-xml",
         "<KeePassFile><Root><Group><Name>r</Name><Entry>\n<String><Key>A</Key><Value>" + std::string(1200, 'a') +
             "</Value></String><String><Key>B</Key><Value>" + std::string(1200, 'b') +
             "</Value></String></Entry></Group></Root></KeePassFile>",
         "line 1: the entry's texts and values take more than 2000 bytes"},
        {"csv", "Title,Notes\nt,\"" + std::string(1500, 'a') + "\"\nu,\"" + std::string(70000, 'b') + "\"\n",
         "line 3: a field takes more than 2000 bytes"},
        {"csv", "Title,Notes\nt," + std::string(1500, 'a') + "," + std::string(1500, 'a') + "\n",
         "line 2: the row's fields take more than 2000 bytes"},
    };
    for (const TCase& c : cases) {
        // Copied so each run starts from the case's own text, since the reader may clear it.
        std::string text = c.Text;
        std::string message;
        try {
            // kPieceBytes is the piece size used when reading whole elsewhere in this file.
            ReadImportText(c.Format, text, "in.file", TImportSource::kPieceBytes, limits);
        } catch (const ETransferError& e) {
            EXPECT_EQ(e.Fault(), tfRejected);
            message = e.Message();
        }
        // A text that is accepted leaves message empty, so both checks fail.
        EXPECT_NE(message.find("in.file: "), std::string::npos) << message;
        EXPECT_NE(message.find(c.InMessage), std::string::npos) << c.InMessage << " => " << message;
    }
}

TEST(TransferFormat, Base64AndGzipRefuseDamagedInput)
{
    // All 256 byte values, in order.
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    std::string out;
    // Prefix lengths 0, 37, 74, …, 222 cover each remainder modulo 3, so every padding form
    // appears: 37 leaves one byte over and two '=', 74 leaves two and one '='.
    for (std::size_t n = 0; n <= all.size(); n += 37) {
        ASSERT_TRUE(DecodeBase64(EncodeBase64(all.substr(0, n)), out));
        EXPECT_EQ(out, all.substr(0, n));
    }
    // Four bytes fill one group of three and leave one over, hence two '='.
    EXPECT_EQ(EncodeBase64("abcd"), "YWJjZA==");
    // Line breaks between characters are skipped.
    ASSERT_TRUE(DecodeBase64("YWJj\r\nZA==\n", out));
    EXPECT_EQ(out, "abcd");
    // Each is refused: a length not a multiple of four, '=' before a data character, too much
    // padding, data after padding, unused low bits that are not zero, a character outside the
    // alphabet, and padding cut short.
    for (const char* bad : {"YWJ", "YW=j", "Y===", "YWJjZA==YQ==", "YR==", "YWJjZB==", "YW*j", "YWJjZA="})
        EXPECT_FALSE(DecodeBase64(bad, out)) << bad;

    const std::string data = Binary(200000);
    const std::string packed = GzipCompress(data);
    ASSERT_TRUE(GzipDecompress(packed, out));
    EXPECT_EQ(out, data);
    // Half a stream fails and leaves out empty rather than holding a partial result.
    EXPECT_FALSE(GzipDecompress(packed.substr(0, packed.size() / 2), out));
    EXPECT_TRUE(out.empty());
    // Bytes after a complete member that do not form another member are refused.
    EXPECT_FALSE(GzipDecompress(packed + "x", out));
    // Empty input packs to a valid stream that unpacks to empty.
    ASSERT_TRUE(GzipDecompress(GzipCompress(""), out));
    EXPECT_EQ(out, "");
    // A trailer that claims more than the stream can hold, or more than the caller takes, is
    // refused without unpacking.
    std::string claims = packed;
    // The last four bytes of a gzip member hold the unpacked size modulo 2^32, little-endian; here
    // they claim 0x7FFFFFFF bytes for a stream packed from 200000.
    claims.replace(claims.size() - 4, 4, "\xFF\xFF\xFF\x7F");
    EXPECT_FALSE(GzipDecompress(claims, out));
    // The third argument caps the output; one byte under the real size is refused and leaves out
    // empty.
    EXPECT_FALSE(GzipDecompress(packed, out, data.size() - 1));
    EXPECT_TRUE(out.empty());
    // Members in a row are one stream (RFC 1952); a member cut short is not.
    ASSERT_TRUE(GzipDecompress(GzipCompress("ab") + GzipCompress("cd"), out));
    EXPECT_EQ(out, "abcd");
    // The second member is cut to its first 20 bytes, so the whole is refused although the first
    // member is complete.
    EXPECT_FALSE(GzipDecompress(GzipCompress("ab") + packed.substr(0, 20), out));

    // Base64 fed in pieces, cut anywhere, decodes as whole.
    const std::string text = EncodeBase64(all) + "\r\n";
    for (std::size_t cut = 0; cut <= text.size(); cut += 7) {
        TBase64Decoder d;
        std::string bytes;
        // Feed appends decoded bytes across calls, so a group of four characters split by the cut
        // must be carried into the next call.
        ASSERT_TRUE(d.Feed(text.substr(0, cut), bytes) && d.Feed(text.substr(cut), bytes)) << cut;
        // Complete reports that no partial group is left pending after the last piece.
        EXPECT_TRUE(d.Complete());
        EXPECT_EQ(bytes, all);
    }
}

TEST(TransferFormat, KeePassXmlExportKeepsBinariesWithOneNameApartAndWarnsOfControlCharacters)
{
    // The note at folder index 6 gets two attachments of one name and a comment ending in a BEL
    // control character.
    TBoxSnapshot snap = Sample();
    TSnapshotNote& note = snap.Folders[6].Notes[0];
    note.Attachments[1].Name = note.Attachments[0].Name;
    note.Item.Comments = "bell\x07";
    std::vector<std::string> warnings;
    std::string text = Write([&](TSecretText& o) { WriteKeePassXmlExport(snap, o, warnings); });
    // Two warnings, in this order: the control character first, then the renamed attachment.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_NE(warnings[0].find("control characters"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[1].find("\"路由器 设置.bin (2)\""), std::string::npos) << warnings[1];
    const TImportData d = ReadKeePassXmlImport(text, "x");
    const TImportEntry* n = Find(d, "家里");
    ASSERT_NE(n, nullptr);
    // The control character still comes back in the comments despite the warning.
    EXPECT_EQ(n->Note.Comments, "bell\x07");
    ASSERT_EQ(n->Attachments.size(), 2u);
    EXPECT_EQ(n->Attachments[1].Name, "路由器 设置.bin (2)");
    // The renamed attachment keeps its own empty content; it is not merged with the first.
    EXPECT_EQ(n->Attachments[1].Bin.str(), "");
}

} // namespace

// What a reader made of a text: its entries (where each was read, kind, folder, title), folders
// and notices, or its message.
std::string ReadAs(const std::string& Format, std::string Text, std::size_t PieceBytes)
{
    // Reduces a read to one string, so a whole read and a pieced read compare by one equality,
    // rejections included.
    try {
        const TImportData d = ReadImportText(Format, Text, "in.file", PieceBytes);
        std::string s;
        for (const TImportEntry& e : d.Entries) {
            // Kind and Category are printed as numbers, followed by /name for each folder below
            // the category.
            s += e.Source + " " + std::to_string(e.Kind) + " " + std::to_string(e.Folder.Category);
            for (const std::string& n : NamesOf(d, e.Folder))
                s += "/" + n;
            // Password and note comments go together in brackets: a web entry shows its password,
            // a note its comments.
            s += " " + e.Caption() + " [" + std::string(e.Web.Password.str()) + e.Note.Comments + "]";
            for (const TImportAttachment& a : e.Attachments)
                s += " " + a.Name + "=" + std::string(a.Bin.str());
            s += "\n";
        }
        for (const TImportFolder& f : d.Folders)
            s += "folder " + std::to_string(f.Category) + " " + std::to_string(NamesOf(d, {f.Category, static_cast<int32_t>(&f - d.Folders.data()), {}}).size()) + "\n";
        for (const std::string& n : d.Notices)
            s += "note " + n + "\n";
        return s;
    } catch (const ETransferError& e) {
        // A rejection becomes "error " plus its message, so the text of the message, lines
        // included, must also match across piece sizes.
        return "error " + e.Message();
    }
}

// Readers take their input in pieces: a line, an element, a string or a quoted field may end in
// another piece than it starts in, and the lines that messages name must not move.
TEST(TransferFormat, ReadingInSmallPiecesGivesWhatReadingWholeGives)
{
    // Gzip, then base64, as a pooled binary marked Compressed holds it.
    const std::string gz = EncodeBase64(GzipCompress("packed bytes"));
    const struct TCase {
        const char* Format;
        std::string Text;
        std::string InResult; // part of what reading it whole gives
    } cases[] = {
        {"keepass-xml",
         "<?xml version=\"1.0\"?>\n<KeePassFile><Meta><Binaries><Binary ID=\"0\" Compressed=\"True\">" + gz +
             "</Binary></Binaries></Meta>\n<Root><Group><Name>r</Name>\n<Entry><String><Key>Title</Key>"
             "<Value>第一 &amp; 二</Value></String></Entry>\n<Group><Name>子</Name>\n<Entry><String><Key>Notes</Key>"
             "<Value>多\n行</Value></String><Binary><Key>f</Key><Value Ref=\"0\"/></Binary></Entry>\n</Group>\n"
             "</Group></Root></KeePassFile>\n",
         "line 6 3 3/子  [多\n行] f=packed bytes"},
        {"keepass-xml", "<KeePassFile><Root><Group>\n<Entry><String><Key>T\xE4\xB8\xADitle</Key><Value>x</Value>"
                        "</String></Entry>\n<Entry>\n</Group></Root></KeePassFile>",
         "error in.file: not XML: "},
        {"keepass-xml", "<KeePassFile><Root><Group>\n\n<Entry><String><Key>Title</Key><Value>cut in the mid",
         "error in.file: not XML: "},
        {"keepass-xml", "<KeePassFile><Root><Group>\n<Entry><String><Key>Title</Key><Value>a\xC3\x28</Value>",
         "line 2: <Value> holds text that is not UTF-8"},
        // Lists in any order: stored web, bank, notes, with folders that come after them.
        {"json", R"({"notes":[{"folder":4,"title":"n"}],"web":[{"folder":4,"title":"w","password":"p"}],)"
                 "\n\"folders\":[{\"id\":4,\"parent\":1,\"name\":\"a\",\"sort\":5}],\"format\":\"zembrix-export\",\"version\":1}",
         "web[0] 1 1/a w [p]\nnotes[0] 3 1/a n []\n"},
        {"json", "{\"format\":\"zembrix-export\",\"version\":1,\n\"web\":[{\"folder\":1,\"title\":\"cut in the mid",
         "error in.file: not JSON: parse error at line 2"},
        // A fault the text holds before the place where it stops being JSON: the latter is told.
        {"json", "{\"format\":\"other\",\n\"version\":1,,}", "error in.file: not JSON: parse error at line 2"},
        {"csv", "\xEF\xBB\xBFGroup,Title,Password,Notes\r\n<网上信息>/a,t1,p1,\"one\r\ntwo\"\r\nx,t2,,\r\n,,,\r\n",
         "line 4 1 1 t2 []"},
        {"csv", "Title,Notes\na,\"open\nstill open\n", "error in.file: not CSV: line 2: a quoted field"},
        {"csv", "Title,Notes\na,b\n\"c\"x,d\n", "error in.file: not CSV: line 3"},
        {"csv", "Title\nok\n\xFF\xFE\n", "error in.file: line 3: the text is not UTF-8"},
        // Unpacked as it is read, the packed bytes in pieces too.
        {"json", GzipCompress(R"({"format":"zembrix-export","version":1,"web":[{"folder":1,"title":"packed"}]})"),
         "web[0] 1 1 packed []"},
        {"json", GzipCompress("{\"format\":\"zembrix-export\",\"version\":1,\n\"web\":[}").substr(0, 30),
         "error in.file: gzip-packed, but the stream is damaged or cut short"},
    };
    for (const TCase& c : cases) {
        // The whole read must contain InResult; each smaller piece size must then give exactly the
        // same string.
        const std::string whole = ReadAs(c.Format, c.Text, TImportSource::kPieceBytes);
        EXPECT_NE(whole.find(c.InResult), std::string::npos) << c.Text << "\n=> " << whole;
        // Pieces of one byte split every multi-byte character, entity, escape and CRLF; 2, 3, 7
        // and 64 cut at other places.
        for (const std::size_t piece : {1, 2, 3, 7, 64})
            EXPECT_EQ(ReadAs(c.Format, c.Text, piece), whole) << c.Text << " in pieces of " << piece;
    }
}

// A group's own entries are stored before those of its subgroups, also when the file lists some
// of them after a subgroup; the recycle bin is left out wherever the file names it.
TEST(TransferFormat, KeePassXmlEntriesAfterASubgroupKeepTheGroupOrder)
{
    // The group bin is named as recycle bin only by the <Meta> that follows <Root>.
    std::string text = "<KeePassFile><Root><Group><Name>r</Name>\n"
                       "<Entry><String><Key>Title</Key><Value>a</Value></String></Entry>\n"
                       "<Group><UUID>QkJC</UUID><Name>bin</Name>\n"
                       "<Entry><String><Key>Password</Key><Value Protected=\"True\">x</Value></String></Entry>\n"
                       "</Group>\n"
                       "<Group><Name>g</Name>\n"
                       "<Entry><String><Key>Title</Key><Value>c</Value></String></Entry>\n"
                       "</Group>\n"
                       "<Entry><String><Key>Title</Key><Value>b</Value></String></Entry>\n"
                       "</Group></Root>\n"
                       "<Meta><RecycleBinUUID>QkJC</RecycleBinUUID></Meta></KeePassFile>\n";
    // Pieces of five bytes.
    const TImportData d = ReadImportText("keepass-xml", text, "in.xml", 5);
    ASSERT_EQ(d.Entries.size(), 3u);
    // b follows the subgroup g in the file yet comes before c; the Protected value inside bin
    // raises no rejection, though the earlier table refuses such a value.
    EXPECT_EQ(d.Entries[0].Caption() + d.Entries[1].Caption() + d.Entries[2].Caption(), "abc");
    EXPECT_EQ(d.Entries[1].Source, "line 9");
    ASSERT_EQ(d.Notices.size(), 1u);
    // The notice names the group and counts its one entry.
    EXPECT_NE(d.Notices[0].find("the recycle bin (group \"bin\", 1 entries)"), std::string::npos) << d.Notices[0];
}
