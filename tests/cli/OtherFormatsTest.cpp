// import from the files other programs export, end to end: each sample file (tests/data/transfer)
// into a fresh box and out again as our JSON with every field, the fields a box cuts, and how the
// format is told from the content, forced with --format or refused.
#include "CliFolderTest.h"
#include "CliRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

using nlohmann::json;

namespace {

// The password every box in this file is made with and that Ok feeds on standard input; its
// non-ASCII characters mean the password prompt must take UTF-8 input.
const std::string kPwd = "s3cret-口令";

// Joins ZMB_TEST_DATA_DIR, "/transfer/" and the name, so Sample("chromium.csv") is that directory
// followed by "/transfer/chromium.csv".
std::string Sample(const std::string& Name)
{
    return std::string(ZMB_TEST_DATA_DIR) + "/transfer/" + Name;
}

class OtherFormatsTest : public TCliFolderTest {
protected:
    // Hides the base NewBox so every box in these tests is made with kPwd and can be opened by Ok
    // without passing a password.
    std::string NewBox(const std::string& Name) { return TCliFolderTest::NewBox(Name, kPwd); }

    // Runs the CLI with kPwd and a newline as input and expects exit code 0, printing the
    // subcommand and stderr when not. It returns the whole result so callers can check Out and Err
    // too.
    TCliResult Ok(const std::vector<std::string>& Args)
    {
        const TCliResult r = RunCli(Args, kPwd + "\n");
        EXPECT_EQ(r.Code, 0) << "zembrix-cli " << Args[0] << ": " << r.Err;
        return r;
    }

    // The box as its JSON export tells it: the folder paths, and the entries by title (bank
    // entries by bank) with their kind and folder path in place of ids and sort codes.
    struct TExported {
        // Folder paths in the order the export lists the folders.
        std::vector<std::string> Folders;
        // Each entry's JSON keyed by its title, or by its bank for bank entries.
        std::map<std::string, json> Entries;
    };
    // Parses `export` output. A folder's path is its parent's path, a slash and its name, with
    // parent 0 meaning top level, so a parent must come before its children in the export. For
    // example, folder "工作" under a folder whose path is "<网上信息>" becomes "<网上信息>/工作".
    TExported Export(const std::string& Box)
    {
        const json doc = json::parse(Ok({"export", Box}).Out);
        std::map<int, std::string> paths;
        TExported x;
        for (const json& f : doc["folders"]) {
            const int parent = f["parent"];
            paths[f["id"]] = (parent == 0 ? "" : paths[parent] + "/") + f["name"].get<std::string>();
            x.Folders.push_back(paths[f["id"]]);
        }
        // Each entry is taken by value, so the edits below change the copy and not doc.
        for (const char* kind : {"web", "bank", "notes"})
            for (json e : doc[kind]) {
                e["kind"] = kind;
                // The folder id is replaced by the path built above, so expected entries can name
                // folders by path.
                e["folder"] = paths[e["folder"]];
                // id and sort are dropped so two boxes with the same content compare equal
                // whatever numbers they gave their entries.
                e.erase("id");
                e.erase("sort");
                // A web or note entry is keyed by its title and a bank entry by its bank. A
                // repeated key fails here, and the later entry replaces the earlier one.
                const std::string key = e.value("title", e.value("bank", ""));
                EXPECT_EQ(x.Entries.count(key), 0u) << key;
                x.Entries[key] = e;
            }
        return x;
    }
};

// Builds a web entry as Export leaves it. email is always empty and kind is "web", so a sample
// that filled either field would not match.
json Web(const std::string& Folder, const std::string& Title, const std::string& User, const std::string& Password,
         const std::string& Link, const std::string& Comments)
{
    return {{"folder", Folder}, {"title", Title},       {"user", User},         {"password", Password},
            {"link", Link},     {"email", ""},          {"comments", Comments}, {"kind", "web"}};
}

TEST_F(OtherFormatsTest, EachSampleArrivesWithEveryField)
{
    const std::string web = "<网上信息>";
    const struct TCase {
        const char* File;
        const char* Format;
        std::vector<json> Entries;
        std::vector<std::string> Notes; // parts of the notices printed
    } cases[] = {
        {"chromium.csv", "chromium-csv",
         {Web(web, "example.com", "alice@example.com", "Pa55-word", "https://example.com/login", ""),
          Web(web, "mail.example.cn", "张伟", "口令123", "https://mail.example.cn/", "工作邮箱"),
          Web(web, "bank.example.org", "bob", "s3cr3t", "https://bank.example.org/path?q=1", "")},
         {"note: 1 row without a name was titled after their links' hosts"}},
        {"firefox.csv", "firefox-csv",
         {Web(web, "www.example.com", "alice", "hunter2", "https://www.example.com",
              "Form action: https://www.example.com\nCreated: 2023-11-14T22:13:20.000Z\n"
              "Last used: 2023-11-14T22:21:40.000Z\nPassword changed: 2023-11-14T22:13:20.000Z"),
          Web(web, "intranet.example.org:8443", "bob", "内网口令", "https://intranet.example.org:8443",
              "Realm: Intranet realm\nCreated: 2020-09-13T12:26:40.123Z\nLast used: 2020-09-13T12:26:40.123Z\n"
              "Password changed: 2020-09-13T12:26:40.123Z")},
         {"note: the titles are the links' hosts", "note: the column \"guid\""}},
        {"1password.csv", "1password-csv",
         {Web(web, "Code host", "octo", "code-pass", "https://code.example.com",
              "otpauth://totp/Code:octo?secret=JBFHX9CSUMMI2IFV&issuer=Code\ntwo-factor on\nTags: work,dev\n"
              "Favorite: yes"),
          Web(web, "家庭路由器", "admin", "路由器口令", "http://192.168.1.1", "管理页面\n第二行\nTags: 家\nArchived: yes")},
         {"note: the tags of 2 entries were kept in the comments", "note: 1 archived item was imported too"}},
        {"bitwarden.json", "bitwarden-json",
         {Web(web + "/工作/邮件", "公司邮箱", "zhang.wei", "Mail-口令-1", "https://mail.example.com/login",
              "otpauth://totp/Mail:zhang.wei?secret=JBFHX9CSUMMI2IFV\n第一行\n第二行\nURL: https://webmail.example.com\n"
              "Password changed: 2024-03-01T08:00:00.000Z\nPIN: 4321\nDepartment: 研发\nRemember: true\n"
              "Login as: (linked to the user name)\nOld password (last used 2024-03-01T08:00:00.000Z): Mail-口令-0\n"
              "Favorite: yes\nCreated: 2023-01-15T10:00:00.000Z\nModified: 2024-03-02T09:30:00.000Z"),
          {{"folder", "<银行账号>/Finance"},
           {"bank", "招商银行信用卡"},
           {"type", "Visa"},
           {"holder", "张伟"},
           {"account", "4111111111111111"},
           {"password", "123"},
           {"comments", "额度 50000\nExpires: 7/2029\nCreated: 2024-01-10T00:00:00.000Z\nModified: 2024-01-10T00:00:00.000Z"},
           {"kind", "bank"}},
          {{"folder", "<通用数据>/工作"},
           {"title", "会议室 Wi-Fi"},
           {"body", "SSID: office\n密码: sunflower\nCreated: 2024-02-01T00:00:00.000Z\nModified: 2024-02-01T00:00:00.000Z"},
           {"attachments", json::array()},
           {"kind", "notes"}},
          {{"folder", "<通用数据>"},
           {"title", "我的身份"},
           {"body", "Title: Mr\nFirst name: 伟\nLast name: 张\nE-mail: zw@example.com\nPhone: +86 21 5555 0000\n"
                    "Address: 人民路 1 号\nCity: 上海\nPostal code: 200000\nCountry: CN\nUsername: zhangwei\n"
                    "Passport number: E12345678\nCreated: 2024-01-01T00:00:00.000Z\nModified: 2024-01-01T00:00:00.000Z"},
           {"attachments", json::array()},
           {"kind", "notes"}}},
         {"note: 1 card became a bank entry below <银行账号>", "note: 1 secure note became a general entry",
          "note: 1 identity became a general entry", "note: 1 entry's hidden custom fields were kept in the comments",
          "note: 1 entry's password history was kept"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        // Each sample goes into its own box, named after the file. The bitwarden box is read again
        // after the loop.
        const std::string box = NewBox(std::string(c.File) + ".zmb");
        // The new box's entries are counted first, so the check below asks for exactly the
        // sample's entries on top of them.
        const TExported before = Export(box);
        // Told from the content: no --format.
        const TCliResult r = Ok({"import", box, Sample(c.File)});
        // The summary line must give the number of expected entries and the format told from the
        // content, for example "Importing 3 entries from …/chromium.csv (chromium-csv)".
        EXPECT_NE(r.Out.find("Importing " + std::to_string(c.Entries.size()) + " entries from " + Sample(c.File) + " (" +
                             c.Format + ")"),
                  std::string::npos)
            << r.Out;
        for (const std::string& n : c.Notes)
            EXPECT_NE(r.Out.find(n), std::string::npos) << n << "\n" << r.Out;
        // A clean sample gives no warnings.
        EXPECT_EQ(r.Err, "");
        const TExported after = Export(box);
        // This is an ASSERT so that a wrong count stops the case before the per-entry lookups.
        ASSERT_EQ(after.Entries.size(), before.Entries.size() + c.Entries.size());
        for (const json& e : c.Entries) {
            const std::string key = e.value("title", e.value("bank", ""));
            ASSERT_EQ(after.Entries.count(key), 1u) << key;
            // The whole entry is compared, so any extra, missing or changed field fails, including
            // the comments that collect what has no field of its own.
            EXPECT_EQ(after.Entries.at(key), e) << key;
        }
        // After the import the box must still pass `verify`.
        EXPECT_EQ(Ok({"verify", box}).Code, 0);
    }

    // Bitwarden's folders: nested by "/", the empty one too, below <网上信息>; a folder of a card
    // or a note only, below its category.
    const TExported bw = Export(Path("bitwarden.json.zmb"));
    // These are the folders Bitwarden had, placed below the category that holds their entries. The
    // empty folder is kept too.
    for (const char* path : {"<网上信息>/工作", "<网上信息>/工作/邮件", "<网上信息>/Empty", "<银行账号>/Finance", "<通用数据>/工作"})
        EXPECT_NE(std::find(bw.Folders.begin(), bw.Folders.end(), path), bw.Folders.end()) << path;
    // Finance holds only a card, so it appears below <银行账号> and never below <网上信息>.
    EXPECT_EQ(std::find(bw.Folders.begin(), bw.Folders.end(), "<网上信息>/Finance"), bw.Folders.end());
}

// The odd samples through to the box: what does not fit a field is cut, said, and kept whole in
// the comments; characters the box cannot store become "?".
TEST_F(OtherFormatsTest, WhatABoxCutsIsKeptWholeInTheComments)
{
    // hosts becomes twenty "sub." and then "example.com", 91 characters in all. titles becomes
    // forty CJK characters, which is 120 bytes in UTF-8.
    std::string hosts, titles;
    for (int i = 0; i < 20; ++i) {
        hosts += "sub.";
        titles += "标题";
    }
    hosts += "example.com";
    const struct TCase {
        const char* File;
        std::size_t Warnings;
        // The expected stored titles are byte prefixes. hosts.substr(0, 30) is 30 bytes.
        // titles.substr(0, 45) is 45 bytes, which is exactly 15 three-byte characters, so no
        // character is split.
        std::string Title;    // as stored
        std::string Comments; // of that entry
    } cases[] = {
        {"chromium-odd.csv", 1, "a-very-long-site-name.example.",
         "Title: a-very-long-site-name.example.com-login"},
        {"firefox-odd.csv", 2, hosts.substr(0, 30),
         "Title: " + hosts + "\nLink: https://" + hosts},
        {"1password-odd.csv", 1, titles.substr(0, 45), "Tags: 标签\nTitle: " + titles},
        {"bitwarden-odd.json", 5, titles.substr(0, 45),
         "Title: " + titles + "\nUser: " + std::string(40, 'u') + "\nPassword: " + std::string(35, 'p') +
             "\nLink: https://" + std::string(90, 'x') + ".example.com"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string box = NewBox(std::string(c.File) + ".zmb");
        const TCliResult r = Ok({"import", box, Sample(c.File)});
        // Each warning is one stderr line, so the count of lines is the count of cut fields. The
        // bitwarden case has 5: title, user, password, link and one more.
        EXPECT_EQ(Lines(r.Err).size(), c.Warnings) << r.Err;
        // At least one warning must say where the whole value went.
        EXPECT_NE(r.Err.find("the full text is in the comments"), std::string::npos) << r.Err;
        const TExported x = Export(box);
        ASSERT_EQ(x.Entries.count(c.Title), 1u) << r.Out;
        EXPECT_EQ(x.Entries.at(c.Title)["comments"], c.Comments);
    }
    // The title with a character beyond code page 936.
    const TExported bw = Export(Path("bitwarden-odd.json.zmb"));
    // The lookup key has "?" where the sample's title has a character the box cannot store.
    EXPECT_EQ(bw.Entries.count("Quote \"and\" comma, é ?"), 1u);
}

// Replaces only "&", with "&amp;", so "a&b" becomes "a&amp;b". That is enough for the two URIs
// below, whose only XML-special character is the "&" before issuer, digits and counter.
std::string XmlEscaped(const std::string& Text)
{
    std::string s;
    for (const char c : Text)
        s += c == '&' ? std::string("&amp;") : std::string(1, c);
    return s;
}

// One-time settings: the KeePass sample's "otp" strings become the comments' setting line, a
// broken one is kept and reported, and every export format gives them back to the next import.
TEST_F(OtherFormatsTest, OneTimeSettingsComeInAsTheSettingLineAndGoBackOut)
{
    const std::string mail = "otpauth://totp/Mail:zw?secret=JBFHX9CSUMMI2IFV&issuer=Mail&digits=8";
    const std::string router = "otpauth://hotp/Router:admin?secret=GEZDGNBVGY3TQOJQ&counter=3";
    const std::string box = NewBox("otp.zmb");
    const TCliResult r = Ok({"import", box, Sample("keepass-otp.xml")});
    // Exactly one warning is expected, the one for the entry whose setting lacks a secret.
    ASSERT_EQ(Lines(r.Err).size(), 1u) << r.Err;
    EXPECT_NE(r.Err.find("zembrix-cli: warning: web entry \"Broken\" (line 15): the one-time setting \"otp\" cannot "
                         "be used (the secret is missing); it is kept in the comments as the line \"otp: ...\""),
              std::string::npos)
        << r.Err;
    // Expected comments per title. The unusable setting is kept as "otp: " plus its text. Router's
    // setting line stays between its two lines of text as it came in.
    const std::map<std::string, std::string> comments = {
        {"Mail", mail + "\nfirst\nsecond"},
        {"Broken", "n\notp: otpauth://totp/Broken?issuer=Broken"},
        {"Router", "admin page\n" + router + "\nend"},
    };
    // This checks the import before any export, so a later difference comes from a round trip and
    // not from this import.
    const TExported in = Export(box);
    for (const auto& [title, text] : comments)
        EXPECT_EQ(in.Entries.at(title)["comments"], text) << title;

    // KeePass XML has a string of its own for the setting, protected like the password.
    Ok({"export", box, "--format", "keepass-xml", "-o", Path("otp.xml")});
    const std::string xml = ReadFile(Path("otp.xml"));
    for (const std::string& uri : {mail, router}) {
        // The URI must be written in a protected Value element, escaped as the XML file holds it.
        EXPECT_NE(xml.find("<Value ProtectInMemory=\"True\">" + XmlEscaped(uri) + "</Value>"), std::string::npos) << xml;
        // The first and last find agree only if the URI occurs once, so the setting is not also
        // repeated in the notes.
        EXPECT_EQ(xml.find(XmlEscaped(uri)), xml.rfind(XmlEscaped(uri))) << "written twice: " << uri;
    }

    // Each export read back into a fresh box: the same comments; from the formats with a field of
    // their own for it (KeePass XML's otp, our CSV's TOTP column) the setting line comes first.
    for (const char* format : {"json", "csv", "keepass-xml"}) {
        SCOPED_TRACE(format);
        const std::string file = Path(std::string("otp-out.") + format);
        // --force is given because export refuses to write over an existing output file without
        // it.
        Ok({"export", box, "--format", format, "-o", file, "--force"});
        const std::string again = NewBox(std::string("again-") + format + ".zmb");
        const TCliResult back = Ok({"import", again, file, "--format", format});
        // A round trip must read back without warnings, including the broken setting, which by now
        // is plain comment text.
        EXPECT_EQ(back.Err, "");
        const TExported out = Export(again);
        for (const auto& [title, text] : comments)
            EXPECT_EQ(out.Entries.at(title)["comments"],
                      title == "Router" && std::string(format) != "json" ? router + "\nadmin page\nend" : text)
                << title;
    }
}

TEST_F(OtherFormatsTest, TheFormatIsToldForcedOrRefused)
{
    const std::string box = NewBox("box.zmb");
    // These are the bytes of the fresh box. Each refused import is checked against them to show
    // nothing was written.
    const std::string empty = ReadFile(box);
    WriteFile(Path("unknown.csv"), "a,b,c\n1,2,3\n");
    // The file holds Bitwarden JSON under a .csv name, so detection must go by content and not by
    // extension.
    WriteFile(Path("vault.csv"), ReadFile(Sample("bitwarden.json"))); // the name misleads
    WriteFile(Path("passwords.txt"), ReadFile(Sample("chromium.csv")));
    // This is the list the refusal prints after "give --format", in this order.
    const std::string formats = "json, csv, keepass-xml, chromium-csv, firefox-csv, 1password-csv, bitwarden-json";
    const struct TCase {
        std::vector<std::string> Args;
        int Code;
        std::string InErr; // or, for success, the format in the output
    } cases[] = {
        {{"import", box, Path("unknown.csv")}, 1,
         Path("unknown.csv") + ": the format cannot be told from the content: CSV whose first row names the columns "
                               "of no format read here; give --format (" + formats + ")"},
        {{"import", box, Sample("bitwarden-encrypted.json")}, 1,
         Sample("bitwarden-encrypted.json") + ": an encrypted Bitwarden export, which cannot be read here"},
        {{"import", box, Sample("chromium.csv"), "--format", "firefox-csv"}, 1,
         Sample("chromium.csv") + ": line 1: the first row does not name the columns (url,username,password,"},
        {{"import", box, Sample("firefox.csv"), "--format", "bitwarden-json"}, 1,
         Sample("firefox.csv") + ": not JSON: parse error at line 1"},
        {{"import", box, Path("passwords.txt"), "--format", "chromium-csv"}, 0, "(chromium-csv)"},
        {{"import", box, Path("vault.csv")}, 0, "(bitwarden-json)"},
    };
    // The two successful cases come last in the array because they write into the box. Placed
    // earlier, they would make the byte comparison of later failing cases fail.
    for (const TCase& c : cases) {
        const TCliResult r = RunCli(c.Args, kPwd + "\n");
        EXPECT_EQ(r.Code, c.Code) << c.Args[2] << ": " << r.Err;
        // A refused import prints nothing to stdout and exactly one line to stderr, and leaves the
        // box byte for byte as it was.
        if (c.Code != 0) {
            EXPECT_EQ(r.Out, "");
            EXPECT_EQ(Lines(r.Err).size(), 1u) << r.Err;
            EXPECT_NE(r.Err.find(c.InErr), std::string::npos) << r.Err;
            EXPECT_EQ(ReadFile(box), empty) << c.Args[2]; // nothing written
        } else
            EXPECT_NE(r.Out.find(c.InErr), std::string::npos) << r.Out;
    }
    // --help is run with no input, since it must not ask for a password, and it must name every
    // foreign format.
    const std::string help = RunCli({"import", "--help"}).Out;
    for (const char* name : {"chromium-csv", "firefox-csv", "1password-csv", "bitwarden-json"})
        EXPECT_NE(help.find(name), std::string::npos) << name << "\n" << help;
}

} // namespace
