// One-time codes through zembrix-cli: totp with the test clock (ZEMBRIX_TEST_NOW) against the
// published RFC 6238 and RFC 4226 values, the hotp counter stored before a code is given out, the
// key URI kept out of every output, malformed settings named by their fault, and --otp-prompt.
#include "CliFolderTest.h"
#include "CliRunner.h"
#include "boxdata/DbFileMgr.h"
#include "boxdata/OtpSetting.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <unistd.h>

using nlohmann::json;

namespace {

// The box password mixes ASCII with multibyte UTF-8 characters, and Run sends it as the first line
// of standard input on every call.
const std::string kPwd = "otp-口令";
// The RFC 6238 seeds of 20, 32 and 64 bytes in base32 (RFC 4226 uses the first).
const std::string kSeed20 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
const std::string kSeed32 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA";
const std::string kSeed64 =
    "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA";
// SHA1 and a 30-second period are left to their defaults here; only the issuer, the label and 8
// digits are given.
const std::string kTotpUri = "otpauth://totp/Example:alice?secret=" + kSeed20 + "&issuer=Example&digits=8";
// The counter starts at 0, so the first two codes taken are the RFC 4226 values for counts 0 and
// 1.
const std::string kHotpUri = "otpauth://hotp/Example:bob?secret=" + kSeed20 + "&counter=0";

// Each test gets a fresh box from SetUp, and TearDown clears the test clock so a fixed time cannot
// leak into the next test.
class OtpTool : public TCliFolderTest {
protected:
    void SetUp() override
    {
        TCliFolderTest::SetUp();
        FBox = NewBox("otp.zmb", kPwd);
    }
    void TearDown() override
    {
        ::unsetenv("ZEMBRIX_TEST_NOW");
        TCliFolderTest::TearDown();
    }

    // Web entries filed in 电子邮件, their comments written through the data layer as another
    // program (or an older version) may have left them.
    void AddWeb(const std::vector<std::pair<std::string, std::string>>& TitlesAndComments)
    {
        // The entries are written straight through the data layer, so comments the CLI would
        // refuse, such as malformed key URIs, reach the box.
        TDbFileMgr box;
        box.OpenDatabase(FBox, kPwd);
        box.BeginUpdate();
        for (const auto& [title, comments] : TitlesAndComments) {
            TZmbNetItem item;
            item.FolderID = 4;
            item.Caption = title;
            item.UserName = "alice";
            item.Comments = comments;
            item.SortCode = 10;
            // The id AddNetItem hands back is not used; tests find entries by title.
            int32_t id = 0;
            box.AddNetItem(item, id);
        }
        // All additions sit between one BeginUpdate and EndUpdate, and the box is closed before
        // the CLI opens the same file.
        box.EndUpdate();
        box.CloseDatabase();
    }

    // More follows the password line, so it answers any later prompt, such as the one --otp-prompt
    // reads.
    TCliResult Run(const std::vector<std::string>& Args, const std::string& More = "")
    {
        return RunCli(Args, kPwd + "\n" + More);
    }
    std::string Ok(const std::vector<std::string>& Args, const std::string& More = "")
    {
        // A nonzero exit is recorded as a test failure, but the output is still returned so the
        // caller's checks run too.
        const TCliResult r = Run(Args, More);
        EXPECT_EQ(r.Code, 0) << Args[0] << ": " << r.Err;
        return r.Out;
    }
    // Asking for the otp field by name is the one way the stored key URI is printed in full.
    std::string Uri(const std::string& Entry) { return Ok({"show", FBox, Entry, "-a", "otp"}); }

    std::string FBox;
};

TEST_F(OtpTool, TotpPrintsTheRfc6238CodeOfTheClockWithItsExpiry)
{
    AddWeb({{"sha1", kTotpUri},
            {"sha256", "otpauth://totp/x?secret=" + kSeed32 + "&algorithm=SHA256&digits=8"},
            {"sha512", "note above\notpauth://totp/x?secret=" + kSeed64 + "&algorithm=SHA512&digits=8\nbelow"}});
    ::setenv("ZEMBRIX_TEST_NOW", "1234567890", 1);
    // These are the published 8-digit codes for T=1234567890, one per hash, taken from seeds of
    // 20, 32 and 64 bytes.
    const std::pair<const char*, const char*> codes[] = {
        {"sha1", "89005924"}, {"sha256", "91819424"}, {"sha512", "93441116"}};
    for (const auto& [entry, code] : codes) {
        SCOPED_TRACE(entry);
        // 1234567890 starts a 30-second step: the code holds for all of it.
        EXPECT_EQ(Ok({"totp", FBox, entry}), std::string(code) + "  30 s left\n");
        // The JSON form gives the end of the step as epoch seconds and in ISO form, beside the
        // seconds left.
        const json j = json::parse(Ok({"totp", FBox, entry, "--json"}));
        EXPECT_EQ(j["code"], code);
        EXPECT_EQ(j["kind"], "totp");
        // 1234567890 is exactly 41152263 steps of 30 s, so the step ends at 1234567920.
        EXPECT_EQ(j["valid_until"], 1234567920);
        EXPECT_EQ(j["valid_until_iso"], "2009-02-13T23:32:00Z");
        EXPECT_EQ(j["seconds_left"], 30);
    }
    ::setenv("ZEMBRIX_TEST_NOW", "1111111109", 1);
    // 1111111109 falls in the step that ends at 1111111110, so only 1 s is left.
    EXPECT_EQ(Ok({"totp", FBox, "sha1"}), "07081804  1 s left\n");
}

// Ctrl-C typed on the terminal ends the watch cleanly; each step's code is printed once, the
// next as soon as its step starts.
TEST_F(OtpTool, WatchPrintsEachNewCodeOnceUntilCtrlC)
{
    AddWeb({{"Mail", kTotpUri}});
    ::setenv("ZEMBRIX_TEST_NOW", "1111111109", 1);
    // The script types the password at its prompt and Ctrl-C once the second step's code appears
    // on the terminal.
    const TCliResult r = RunCliOnTerminal({"totp", FBox, "Mail", "--watch"},
                                          {{"Password for " + FBox + ": ", kPwd + "\n"},
                                           {"14050471  30 s left\r\n", "\x03"}});
    EXPECT_EQ(r.Code, 0) << r.Out;
    const auto count = [&](const std::string& Text) {
        std::size_t n = 0;
        // The search restarts one byte past each match, so overlapping occurrences are counted
        // too.
        for (std::size_t at = r.Out.find(Text); at != std::string::npos; at = r.Out.find(Text, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("07081804  1 s left"), 1u) << r.Out;
    EXPECT_EQ(count("14050471  30 s left"), 1u) << r.Out;
    // The code of the ending step must appear before the code of the next step.
    EXPECT_LT(r.Out.find("07081804"), r.Out.find("14050471"));
}

TEST_F(OtpTool, HotpCodesAdvanceTheStoredCounterAndNeedAWritableBox)
{
    // The key URI sits between other lines of the comments, so it is found on a line of its own.
    AddWeb({{"Bank card", "PIN is elsewhere\n" + kHotpUri + "\nlast line"}});
    // RFC 4226 Appendix D: counts 0 and 1; the counter stored is the next one to use.
    EXPECT_EQ(Ok({"totp", FBox, "Bank card"}), "755224\n");
    const json j = json::parse(Ok({"totp", FBox, "Bank card", "--json"}));
    EXPECT_EQ(j["code"], "287082");
    EXPECT_EQ(j["kind"], "hotp");
    // A hotp code has no step, so no expiry is given.
    EXPECT_TRUE(j["valid_until"].is_null());
    EXPECT_EQ(Uri("Bank card"), "otpauth://hotp/Example:bob?secret=" + kSeed20 + "&counter=2\n");
    // Only the URI line is masked; the lines around it are printed as stored.
    EXPECT_EQ(Ok({"show", FBox, "Bank card", "-a", "comments"}),
              "PIN is elsewhere\notpauth://********\nlast line\n");

    TCliResult r = Run({"totp", FBox, "Bank card", "--watch"});
    // Exit code 2 marks a usage error: a hotp code has no step to wait for.
    EXPECT_EQ(r.Code, 2);
    EXPECT_NE(r.Err.find("--watch needs a totp entry"), std::string::npos) << r.Err;

    // A box that cannot take the next counter gives no code.
    const std::string before = ReadFile(FBox);
    // With write permission removed, the box cannot store the next counter.
    std::filesystem::permissions(FBox, std::filesystem::perms::owner_read);
    if (::access(FBox.c_str(), W_OK) != 0) { // root writes anyway
        r = Run({"totp", FBox, "Bank card"});
        EXPECT_EQ(r.Code, 3);
        EXPECT_EQ(r.Out, "");
        EXPECT_NE(r.Err.find("read-only"), std::string::npos) << r.Err;
        // Byte-for-byte equality shows that the refused call left the file as it was.
        EXPECT_TRUE(ReadFile(FBox) == before);
    }
    // Write permission comes back, otherwise the AddWeb below could not open the box for update.
    std::filesystem::permissions(FBox, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // At the last counter there is no next one to store: refused by its fault, nothing changed.
    AddWeb({{"spent", "otpauth://hotp/x?secret=" + kSeed20 + "&counter=9223372036854775806"}});
    const std::string spent = ReadFile(FBox);
    r = Run({"totp", FBox, "spent"});
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Out, "");
    EXPECT_NE(r.Err.find(OtpFaultText(ofCounter)), std::string::npos) << r.Err;
    EXPECT_TRUE(ReadFile(FBox) == spent);
}

// The key URI and its secret appear in no output unless asked for by name; codes and their
// expiry do. Searches never find the line either.
TEST_F(OtpTool, TheKeyUriStaysOutOfEveryOutputButAskedForByName)
{
    // CRLF line ends and a password line after the URI check that the URI line is masked on its
    // own and the password line is kept.
    AddWeb({{"Mail", "first line\r\n" + kTotpUri + "\r\nPassword: cut-long-password"}, {"Card", kHotpUri}});
    ::setenv("ZEMBRIX_TEST_NOW", "1111111109", 1);
    const std::vector<std::vector<std::string>> commands = {
        {"show", FBox, "Mail"},
        {"show", FBox, "Mail", "--show-passwords"},
        {"show", FBox, "Mail", "--json"},
        {"show", FBox, "Mail", "--json", "--show-passwords"},
        {"show", FBox, "Mail", "-a", "comments", "--show-passwords"},
        {"show", FBox, "Card", "--json"},
        {"ls", FBox, "4", "--json", "--show-passwords"},
        {"ls", FBox, "4", "--show-passwords"},
        {"totp", FBox, "Mail", "--json"},
    };
    for (const std::vector<std::string>& args : commands) {
        const std::string out = Ok(args);
        SCOPED_TRACE(out);
        // A partial seed of 12 characters, the query key and the label count as leaks just as the
        // whole seed does.
        for (const std::string& secret : {kSeed20, kSeed20.substr(0, 12), std::string("secret="), std::string("Example:alice?")})
            EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    }
    const std::string text = Ok({"show", FBox, "Mail"});
    EXPECT_NE(text.find("One-time:  totp for Example:alice, SHA1, 8 digits every 30 s; code 07081804 (1 s left)\n"),
              std::string::npos) << text;
    // The comments still show the URI line, masked, in place.
    EXPECT_NE(text.find("  otpauth://********\n"), std::string::npos) << text;
    EXPECT_NE(Ok({"show", FBox, "Mail", "--show-passwords"}).find("Password: cut-long-password"), std::string::npos);

    const json web = json::parse(Ok({"show", FBox, "Mail", "--json"}));
    // The whole otp object is compared, so an extra field such as the secret or the URI would also
    // fail the test.
    EXPECT_EQ(web["otp"], (json{{"state", "valid"}, {"kind", "totp"}, {"issuer", "Example"}, {"account", "alice"},
                                {"algorithm", "SHA1"}, {"digits", 8}, {"period", 30}, {"code", "07081804"},
                                {"valid_until", 1111111110}, {"valid_until_iso", "2005-03-18T01:58:30Z"},
                                {"seconds_left", 1}}));
    // Showing a hotp setting gives no code: only taking one, which stores the next counter, does.
    const json card = json::parse(Ok({"show", FBox, "Card", "--json"}));
    EXPECT_EQ(card["otp"]["counter"], 0);
    EXPECT_FALSE(card["otp"].contains("code"));
    // Since Card is a hotp entry and carries no code, the first entry listed in folder 4 must be
    // Mail.
    EXPECT_EQ(json::parse(Ok({"ls", FBox, "4", "--json"}))["entries"][0]["otp"]["code"], "07081804");

    EXPECT_EQ(Uri("Mail"), kTotpUri + "\n");
    // Exit code 1 from search means no match: the URI line is not searched at all.
    for (const std::string& text : {kSeed20, std::string("otpauth"), std::string("Example:alice")})
        EXPECT_EQ(Run({"search", FBox, text}).Code, 1) << text;
}

TEST_F(OtpTool, MalformedSettingsAreNamedByTheirFaultWhereverTheEntryIsUsed)
{
    const std::pair<std::string, TOtpFault> cases[] = {
        {"otpauth://xotp/x?secret=" + kSeed20, ofKind},
        {"otpauth://totp/x?secret=" + kSeed20 + "&digits=9", ofDigits},
        {"otpauth://totp/x?secret=" + kSeed20 + "&algorithm=MD5", ofAlgorithm},
        {"otpauth://totp/x?secret=not*base32", ofSecret},
        {"otpauth://totp/x?issuer=nobody", ofNoSecret},
        {"otpauth://hotp/x?secret=" + kSeed20, ofCounter},
        {"otpauth://totp/x?secret=" + kSeed20 + "&period=0", ofPeriod},
    };
    // The plain entry has no key URI line, so it shows the separate "no one-time setting" path
    // beside the faulty ones.
    std::vector<std::pair<std::string, std::string>> entries{{"plain", "no setting here"}};
    for (std::size_t i = 0; i < std::size(cases); ++i)
        entries.emplace_back("bad" + std::to_string(i), "text\n" + cases[i].first);
    AddWeb(entries);

    const TCliResult analyzed = Run({"analyze", FBox});
    EXPECT_EQ(analyzed.Code, 1);
    // Seven is the number of cases, and the plain entry is not counted.
    EXPECT_NE(analyzed.Out.find("7 one-time settings are malformed"), std::string::npos) << analyzed.Out;
    // Run is used rather than Ok because analyze exits with 1 when it finds problems.
    const json report = json::parse(Run({"analyze", FBox, "--json"}).Out);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string title = "bad" + std::to_string(i);
        const std::string fault = OtpFaultText(cases[i].second);
        SCOPED_TRACE(title + ": " + fault);
        const TCliResult r = Run({"totp", FBox, title});
        EXPECT_EQ(r.Code, 1);
        EXPECT_EQ(r.Out, "");
        EXPECT_NE(r.Err.find(title + ": malformed one-time setting: " + fault), std::string::npos) << r.Err;
        EXPECT_NE(Ok({"show", FBox, title}).find("One-time:  malformed one-time setting: " + fault), std::string::npos);
        EXPECT_NE(Ok({"show", FBox, title, "--json"}).find(fault), std::string::npos);
        EXPECT_NE(analyzed.Out.find("/" + title + ": "), std::string::npos) << analyzed.Out;
        bool listed = false;
        // The entry passes only if one of its problems is an otp-malformed check whose error names
        // this case's fault.
        for (const json& e : report["entries"])
            if (e["title"] == title)
                for (const json& p : e["problems"])
                    listed = listed || (p["check"] == "otp-malformed" &&
                                        p["error"].get<std::string>().find(fault) != std::string::npos);
        EXPECT_TRUE(listed) << report.dump();
    }
    const TCliResult none = Run({"totp", FBox, "plain"});
    EXPECT_EQ(none.Code, 1);
    // Having no setting is reported differently from having a malformed one.
    EXPECT_NE(none.Err.find("plain has no one-time setting"), std::string::npos) << none.Err;
    EXPECT_EQ(Ok({"show", FBox, "plain"}).find("One-time"), std::string::npos);
    EXPECT_TRUE(json::parse(Ok({"show", FBox, "plain", "--json"}))["otp"].is_null());
}

TEST_F(OtpTool, OtpPromptStoresTheSettingLineAndRefusesWhatIsNone)
{
    // A bare secret as people paste it: grouped and in lower case; labelled by title and user.
    const TCliResult added = Run({"add", "web", FBox, "--folder", "4", "--title", "Mail", "--user", "alice@x.org",
                                  "--comments", "kept", "--otp-prompt"},
                                 "gezd gnbv gy3t qojq gezd gnbv gy3t qojq\n");
    ASSERT_EQ(added.Code, 0) << added.Err;
    EXPECT_EQ(Uri("Mail"), "otpauth://totp/Mail:alice@x.org?secret=" + kSeed20 + "&issuer=Mail\n");
    // The masked URI comes first, so the setting line goes above the kept comment text.
    EXPECT_EQ(Ok({"show", FBox, "Mail", "-a", "comments"}).substr(0, 11), "otpauth://*");
    ::setenv("ZEMBRIX_TEST_NOW", "59", 1);
    // T=59 is in the step from 30 to 59, so 1 s is left; the default is 6 digits, the last six of
    // the RFC 8-digit value.
    EXPECT_EQ(Ok({"totp", FBox, "Mail"}), "287082  1 s left\n"); // RFC 6238 T=59, last 6 digits

    // A key URI is kept as given, in place of the old line; --comments keeps the line.
    Ok({"edit", FBox, "Mail", "--otp-prompt"}, kHotpUri + "\n");
    EXPECT_EQ(Uri("Mail"), kHotpUri + "\n");
    // Replacing the comments keeps the setting line in front of the new text, joined by CRLF.
    Ok({"edit", FBox, "Mail", "--comments", "new text"});
    EXPECT_EQ(Uri("Mail"), kHotpUri + "\n");
    EXPECT_EQ(Ok({"show", FBox, "Mail", "-a", "comments", "--show-passwords"}),
              "otpauth://********\r\nnew text\n");

    // Refused, the box unchanged: what is no setting (named by its fault), a note, an ended
    // input, and a key URI on the command line.
    const std::string before = ReadFile(FBox);
    // Adding a note changes the file, and withNote is the state every refused call below must
    // leave unchanged.
    Ok({"add", "note", FBox, "--folder", "15", "--title", "n"});
    const std::string withNote = ReadFile(FBox);
    struct TCase {
        std::vector<std::string> Args;
        std::string Input;
        std::string Error;
    };
    const TCase refused[] = {
        {{"edit", FBox, "Mail", "--otp-prompt"}, "not base32!\n", OtpFaultText(ofSecret)},
        {{"edit", FBox, "Mail", "--otp-prompt"}, "otpauth://totp/x?secret=" + kSeed20 + "&digits=5\n",
         OtpFaultText(ofDigits)},
        {{"add", "web", FBox, "--folder", "4", "--title", "T", "--otp-prompt"}, "otpauth://totp/x\n",
         OtpFaultText(ofNoSecret)},
        {{"edit", FBox, "Mail", "--otp-prompt"}, "", "no one-time setting given"},
        {{"edit", FBox, "n", "--otp-prompt"}, kTotpUri + "\n", "does not apply to a note entry"},
        {{"edit", FBox, "Mail", "--comments", "a\n" + kTotpUri}, "", "with --otp-prompt"},
        {{"edit", FBox, "Mail", "--otp-prompt", "--otp-clear"}, "", "excludes"},
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.Input);
        const TCliResult r = Run(c.Args, c.Input);
        // Each refusal is a usage error with exit code 2, whether it is a bad setting, a wrong
        // entry kind, empty input or clashing options.
        EXPECT_EQ(r.Code, 2);
        EXPECT_NE(r.Err.find(c.Error), std::string::npos) << r.Err;
        EXPECT_TRUE(ReadFile(FBox) == withNote);
    }
    // This check shows that ReadFile sees changes, so the unchanged-file checks above prove
    // something.
    EXPECT_FALSE(before == withNote);

    Ok({"edit", FBox, "Mail", "--otp-clear"});
    // Clearing removes only the setting line and leaves the text the comments held.
    EXPECT_EQ(Ok({"show", FBox, "Mail", "-a", "comments"}), "new text\n");
    EXPECT_EQ(Run({"totp", FBox, "Mail"}).Code, 1);
}

TEST_F(OtpTool, ClipCopiesTheCodeAndAHotpCodeTakesItsCounter)
{
    AddWeb({{"Card", kHotpUri}, {"plain", ""}});
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    TCliResult r = Run({"clip", FBox, "Card", "--field", "totp", "--timeout", "1"});
    ::unsetenv("QT_QPA_PLATFORM");
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("the totp of Card is on the clipboard for 1 s"), std::string::npos) << r.Err;
    // Copying a hotp code to the clipboard stores the next counter, just as printing it does.
    EXPECT_NE(Uri("Card").find("&counter=1\n"), std::string::npos);

    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The empty comments give the plain entry no setting, so clip fails with exit code 1.
    r = Run({"clip", FBox, "plain", "--field", "totp"});
    ::unsetenv("QT_QPA_PLATFORM");
    EXPECT_EQ(r.Code, 1);
    EXPECT_NE(r.Err.find("has no one-time setting"), std::string::npos) << r.Err;
}

} // namespace
