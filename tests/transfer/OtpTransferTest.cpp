// One-time settings through import and export without a box: each format's own field becomes the
// comments' setting line and goes back out into that field, a key URI line is found anywhere, and
// a setting that cannot be used is kept and reported.
#include "boxdata/FieldText.h"
#include "boxdata/OtpLine.h"
#include "transfer/FormatKeePassXml.h"
#include "transfer/ImportOtp.h"
#include "transfer/ImportReader.h"
#include "transfer/SecretMemory.h"

#include <gtest/gtest.h>

namespace {

const std::string kUri = "otpauth://totp/Mail:zw?secret=JBSWY3DPEHPK3PXP&issuer=Mail";
const std::string kHotp = "otpauth://hotp/Bank:zw?secret=GEZDGNBVGY3TQOJQ&counter=7";
const std::string kNoSecret = "otpauth://totp/Mail:zw?issuer=Mail";

std::string& CommentsOf(TImportEntry& E)
{
    return E.Kind == ztBankItem ? E.Bank.Comments : E.Kind == ztCommItem ? E.Note.Comments : E.Web.Comments;
}

// An entry as each format writes it, with the format's own one-time field (empty: none), notes
// and one custom field (the formats that have them).
std::string Input(const std::string& Format, const std::string& Own, const std::string& Notes,
                  const std::string& Custom = {})
{
    const auto json = [](const std::string& Text) {
        std::string s = "\"";
        for (const char c : Text)
            s += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
        return s + "\"";
    };
    const auto xml = [](const std::string& Key, const std::string& Value) {
        std::string v;
        for (const char c : Value)
            v += c == '&' ? std::string("&amp;") : std::string(1, c);
        return "<String><Key>" + Key + "</Key><Value>" + v + "</Value></String>";
    };
    const auto csv = [](const std::string& Text) { return "\"" + Text + "\""; };
    if (Format == "keepass-xml")
        return "<KeePassFile><Root><Group><Name>Root</Name><Entry>" + xml("Title", "Mail") + xml("UserName", "zw") +
               xml("Notes", Notes) + (Own.empty() ? "" : xml("otp", Own)) +
               (Custom.empty() ? "" : xml("2FA", Custom)) + "</Entry></Group></Root></KeePassFile>";
    if (Format == "bitwarden-json")
        return R"({"items": [{"type": 1, "name": "Mail", "notes": )" + json(Notes) +
               R"(, "login": {"username": "zw", "totp": )" + json(Own) + R"(}, "fields": [)" +
               (Custom.empty() ? "" : R"({"name": "2FA", "value": )" + json(Custom) + ", \"type\": 1}") + "]}]}";
    if (Format == "1password-csv")
        return "Title,Url,Username,Password,OTPAuth,Notes\nMail,,zw,pw," + csv(Own) + "," + csv(Notes) + "\n";
    if (Format == "csv")
        return "Group,Title,Username,Password,URL,Notes,TOTP\nRoot,Mail,zw,pw,," + csv(Notes) + "," + csv(Own) + "\n";
    if (Format == "chromium-csv")
        return "name,url,username,password,note\nMail,https://mail.example.com,zw,pw," + csv(Notes) + "\n";
    return R"({"format": "zembrix-export", "version": 1, "folders": [], "web": [{"folder": 1, "title": "Mail", )"
           R"("user": "zw", "comments": )" + json(Notes) + "}]}";
}

struct TPlaced {
    std::string Comments;
    std::string Extra; // the labelled lines still to be added, "{Label: value}" each
    std::vector<std::string> Warnings;
};

// The first entry of Text read as Format, its one-time setting placed as storing places it.
TPlaced Place(const std::string& Format, std::string Text)
{
    TImportData d = ReadImportText(Format, Text, "in.file");
    if (d.Entries.empty()) {
        ADD_FAILURE() << "no entry";
        return {};
    }
    TImportEntry& e = d.Entries[0];
    TPlaced p;
    p.Warnings = TakeImportOtp(e);
    p.Comments = CommentsOf(e);
    PutImportOtp(e, p.Comments);
    EXPECT_FALSE(e.Otp);
    for (const auto& [label, value] : e.Extra)
        p.Extra += "{" + label + ": " + value + "}";
    return p;
}

TEST(OtpTransfer, EachFormatsFieldAndAnyKeyUriLineBecomeTheSettingLine)
{
    const std::string bare = "otpauth://totp/Mail:zw?secret=JBSWY3DPEHPK3PXP&issuer=Mail";
    const struct TCase {
        const char* Format;
        std::string Own, Notes, Custom;
        std::string Comments, Extra;
    } cases[] = {
        // The format's own field goes first, before the notes.
        {"keepass-xml", kUri, "first\nsecond", "", kUri + "\nfirst\nsecond", ""},
        {"bitwarden-json", kHotp, "", "", kHotp, ""},
        {"1password-csv", kUri, "one line", "", kUri + "\r\none line", ""},
        {"csv", kUri, "a\r\nb", "", kUri + "\r\na\r\nb", ""},
        // A bare base32 secret where a format's field may hold one: for the title and user name.
        {"bitwarden-json", "jbsw y3dp ehpk 3pxp", "", "", bare, ""},
        {"1password-csv", "JBSWY3DPEHPK3PXP", "", "", bare, ""},
        // A key URI line in the notes is the setting where it stands, in any format.
        {"chromium-csv", "", "wifi\n" + kUri + "\nend", "", "wifi\n" + kUri + "\nend", ""},
        {"json", "", "x\r\n  " + kHotp, "", "x\r\n  " + kHotp, ""},
        {"keepass-xml", "", "a\n" + kUri, "", "a\n" + kUri, ""},
        // A custom field holding a key URI (and nothing else) when the entry has no other.
        {"keepass-xml", "", "n", kUri, kUri + "\r\nn", ""},
        {"bitwarden-json", "", "", kHotp, kHotp, ""},
        {"bitwarden-json", "", "", "see " + kHotp, "", "{2FA: see " + kHotp + "}"},
        // The same setting in the field and the notes is kept once, where the notes have it.
        {"keepass-xml", kUri, "n\n" + kUri, "", "n\n" + kUri, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + " own=" + c.Own + " notes=" + c.Notes + " custom=" + c.Custom);
        const TPlaced p = Place(c.Format, Input(c.Format, c.Own, c.Notes, c.Custom));
        EXPECT_EQ(p.Comments, c.Comments);
        EXPECT_EQ(p.Extra, c.Extra);
        EXPECT_TRUE(p.Warnings.empty()) << p.Warnings.front();
        EXPECT_EQ(ReadEntryOtp(p.Comments).State, c.Comments.empty() ? osNone : osValid);
    }
}

TEST(OtpTransfer, WhatCannotBeUsedIsKeptAndReportedByItsFault)
{
    const struct TCase {
        const char* Format;
        std::string Own, Notes, Custom;
        std::string Comments, Extra;
        std::vector<std::string> Warnings; // each found in its warning, in order
    } cases[] = {
        // A field that is no setting stays as the labelled line it always was.
        {"keepass-xml", kNoSecret, "n", "", "n", "{otp: " + kNoSecret + "}",
         {"the one-time setting \"otp\" cannot be used (the secret is missing); it is kept in the comments as the "
          "line \"otp: ...\""}},
        {"bitwarden-json", "steam://JBSWY3DPEHPK3PXP", "", "", "", "{TOTP: steam://JBSWY3DPEHPK3PXP}",
         {"\"TOTP\" cannot be used (not an otpauth:// URI)"}},
        {"1password-csv", "not-base32!", "", "", "", "{TOTP: not-base32!}",
         {"\"TOTP\" cannot be used (the secret is not base32 of 10 to 128 bytes)"}},
        // The key URI format only, where the format's field holds nothing else.
        {"keepass-xml", "JBSWY3DPEHPK3PXP", "", "", "", "{otp: JBSWY3DPEHPK3PXP}", {"(not an otpauth:// URI)"}},
        // The notes' line stays the (broken) setting where it stands: the box reports it.
        {"chromium-csv", "", "a\notpauth://totp/x?secret=JBSWY3DPEHPK3PXP&digits=9", "",
         "a\notpauth://totp/x?secret=JBSWY3DPEHPK3PXP&digits=9", "",
         {"the one-time setting line of the comments cannot be used (the digits are not 6, 7 or 8); it is kept as "
          "it came"}},
        {"keepass-xml", "", "", kNoSecret, "", "{2FA: " + kNoSecret + "}",
         {"the field \"2FA\" holds a one-time setting that cannot be used (the secret is missing)"}},
        // A usable field goes first; the broken line of the notes stays, an ordinary line now.
        {"keepass-xml", kUri, kNoSecret, "", kUri + "\r\n" + kNoSecret, "",
         {"line of the comments cannot be used (the secret is missing)",
          "2 one-time settings: the one from \"otp\" is the entry's, the others stay in the comments as ordinary lines"}},
        // Several usable ones: the field's is the setting, the others stay where they were.
        {"bitwarden-json", kUri, "n\n" + kHotp, kHotp, kUri + "\nn\n" + kHotp, "{2FA: " + kHotp + "}",
         {"3 one-time settings: the one from \"TOTP\" is the entry's"}},
        {"json", "", kUri + "\n" + kHotp, "", kUri + "\n" + kHotp, "",
         {"2 one-time settings: the one from the comments is the entry's"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Format) + " own=" + c.Own + " notes=" + c.Notes + " custom=" + c.Custom);
        const TPlaced p = Place(c.Format, Input(c.Format, c.Own, c.Notes, c.Custom));
        EXPECT_EQ(p.Comments, c.Comments);
        EXPECT_EQ(p.Extra, c.Extra);
        ASSERT_EQ(p.Warnings.size(), c.Warnings.size()) << (p.Warnings.empty() ? "" : p.Warnings.front());
        for (std::size_t i = 0; i < c.Warnings.size(); ++i) {
            EXPECT_NE(p.Warnings[i].find(c.Warnings[i]), std::string::npos) << p.Warnings[i];
            // The secret is never part of a report.
            EXPECT_EQ(p.Warnings[i].find("JBSWY3DP"), std::string::npos) << p.Warnings[i];
        }
    }
}

TEST(OtpTransfer, ASettingWithCharactersTheBoxLacksIsEscapedNotBroken)
{
    // "?" in place of the emoji would end the label and lose the secret.
    const std::string uri = "otpauth://totp/Caf\xC3\xA9 \xF0\x9F\x98\x80:zw?secret=JBSWY3DPEHPK3PXP&issuer=\xF0\x9F\x98\x80";
    for (const std::string& format : {std::string("keepass-xml"), std::string("json")}) {
        SCOPED_TRACE(format);
        const TPlaced p = Place(format, Input(format, format == "json" ? "" : uri, format == "json" ? uri : "n"));
        EXPECT_EQ(MeasureText(p.Comments, SIZE_MAX).State, tfFits) << p.Comments;
        const TEntryOtp otp = ReadEntryOtp(p.Comments);
        ASSERT_EQ(otp.State, osValid) << p.Comments;
        EXPECT_EQ(otp.Setting.Issuer, "\xF0\x9F\x98\x80");
        EXPECT_EQ(otp.Setting.Account, "zw");
        EXPECT_TRUE(p.Warnings.empty());
    }
}

// ---- export ----

TBoxSnapshot SnapshotWith(const std::vector<std::string>& Comments)
{
    TBoxSnapshot s;
    s.Name = "box";
    for (const auto& [id, name] : {std::pair(1, "<网上信息>"), std::pair(2, "<银行账号>"), std::pair(3, "<通用数据>")}) {
        TSnapshotFolder f;
        f.Folder = {id, 0, name, id};
        s.Categories.push_back(s.Folders.size());
        s.Folders.push_back(f);
    }
    int32_t id = 0;
    for (const std::string& c : Comments) {
        TZmbNetItem w;
        w.ID = ++id;
        w.FolderID = 1;
        w.Caption = "web " + std::to_string(id);
        w.Password = "pw";
        w.Comments = c;
        s.Folders[0].Web.push_back(w);
        TZmbBankItem b;
        b.ID = id;
        b.FolderID = 2;
        b.BankName = "bank " + std::to_string(id);
        b.Comments = c;
        s.Folders[1].Bank.push_back(b);
        TSnapshotNote n;
        n.Item.ID = id;
        n.Item.FolderID = 3;
        n.Item.Caption = "note " + std::to_string(id);
        n.Item.Comments = c;
        s.Folders[2].Notes.push_back(n);
    }
    s.WebCount = s.BankCount = s.NoteCount = Comments.size();
    return s;
}

std::string XmlEscaped(const std::string& Text)
{
    std::string s;
    for (const char c : Text)
        s += c == '&' ? std::string("&amp;") : std::string(1, c);
    return s;
}

std::size_t Count(const std::string& Text, const std::string& What)
{
    std::size_t n = 0;
    for (std::size_t at = Text.find(What); at != std::string::npos; at = Text.find(What, at + 1))
        ++n;
    return n;
}

TEST(OtpTransfer, KeePassXmlCarriesTheSettingInItsOtpStringAndBack)
{
    const std::vector<std::string> comments = {
        kUri,
        kHotp + "\r\nrest of the comments",
        kUri + "\nline\n\nlast\n",
        "before\n" + kHotp + "\nafter " + kUri, // the first key URI line is the setting
        "no setting here",
        kNoSecret + "\nbroken, but the setting all the same",
    };
    const TBoxSnapshot snap = SnapshotWith(comments);
    TSecretText out;
    std::vector<std::string> warnings;
    WriteKeePassXmlExport(snap, out, warnings);
    EXPECT_TRUE(warnings.empty());
    std::string xml(out.Str());

    // Once per entry with a usable setting, protected as the password is, and not in the notes
    // again; a broken one stays in the notes.
    EXPECT_EQ(Count(xml, "<Key>otp</Key>"), 3u * 4u);
    EXPECT_EQ(Count(xml, "<Value ProtectInMemory=\"True\">" + XmlEscaped(kUri) + "</Value>"), 3u * 2u);
    EXPECT_EQ(Count(xml, "<Value ProtectInMemory=\"True\">" + XmlEscaped(kHotp) + "</Value>"), 3u * 2u);
    EXPECT_EQ(Count(xml, XmlEscaped(kHotp)), 3u * 2u);
    EXPECT_EQ(Count(xml, "<Value>" + kNoSecret + "\nbroken"), 3u);

    TImportData d = ReadImportText("keepass-xml", xml, "export");
    ASSERT_EQ(d.Entries.size(), 3u * comments.size());
    for (TImportEntry& e : d.Entries) {
        SCOPED_TRACE(e.Caption());
        const std::size_t index = std::stoul(e.Caption().substr(e.Caption().find(' ') + 1)) - 1;
        const std::vector<std::string> warned = TakeImportOtp(e);
        EXPECT_TRUE(e.Extra.empty());
        PutImportOtp(e, CommentsOf(e));
        if (index == 3)
            // Moved to the front: a line of its own field has no place within the notes.
            EXPECT_EQ(CommentsOf(e), kHotp + "\nbefore\nafter " + kUri);
        else
            EXPECT_EQ(CommentsOf(e), comments[index]);
        EXPECT_EQ(warned.size(), index == 5 ? 1u : 0u);
    }
}

} // namespace
