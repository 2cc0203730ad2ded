// What an interactive session keeps of its secrets: after a lock no copy of the login password
// is left in the tool's memory, and the line-editing history keeps no line that holds a secret.
#include "CliFolderTest.h"
#include "CliRunner.h"
#include "SecretScan.h"
#include "transfer/Base64.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// A distinctive login password, each byte shifted by one (SecretScan.h), and its last 17
// characters, which any copy holds, also one freed without being wiped.
const std::string kShiftedPassword = "[r8\"mpdlUftuQx$:20Sg4AnfnTdboUbjm9";
const std::string kShiftedTail = kShiftedPassword.substr(17);

class SessionSecretsTest : public TCliFolderTest {};

TEST_F(SessionSecretsTest, ALockLeavesNoCopyOfTheLoginPasswordInTheToolsMemory)
{
    const std::string password = UnshiftSecret(kShiftedPassword);
    const std::string box = Path("box.zmb");
    ASSERT_EQ(RunCli({"create", box}, password + "\n").Code, 0);
    const std::string prompt = "zembrix> ";
    const std::string locked = "Locked. Password for " + box + ": ";
    std::vector<TSecretCopy> copies;
    bool scanned = false;
    // Every command that reads the password or works with it runs before the lock.
    const TCliResult r = RunCliOnTerminal(
        {"open", box, "--lock-after", "1"},
        {{"Password for " + box + ": ", password + "\r"},
         {prompt, "add web --folder 4 --title t -p\r"},
         {"Password of the web entry: ", "entry-pw\r"},
         {"Repeat it: ", "entry-pw\r"},
         {prompt, "ls -R\r"},
         {prompt, "search t\r"},
         {prompt, "analyze\r"},
         {prompt, "verify\r"},
         {prompt, "compact\r"},
         {prompt, "info\r"},
         // Nothing typed for a second: locked.
         {locked, "lock\r",
          [&] {
              copies = FindSecretCopies(TerminalCliPid(), kShiftedTail);
              scanned = true;
          }},
         {locked, password + "\r"},
         {prompt, "lock\r"},
         {locked, password + "\r"},
         {prompt, "ls\r"},
         {prompt, "exit\r"}});
    EXPECT_EQ(r.Code, 0) << r.Out;
    ASSERT_TRUE(scanned) << r.Out;
    for (const TSecretCopy& c : copies)
        ADD_FAILURE() << "a copy of the login password at 0x" << std::hex << c.Address << (c.Utf16 ? " (UTF-16)" : "")
                      << " in " << c.Mapping;
    // The wrong password at the lock ("lock" typed there) is refused; "lock" in the session locks.
    EXPECT_NE(r.Out.find(box + ": wrong password"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("web:1"), std::string::npos) << r.Out;
}

TEST_F(SessionSecretsTest, TheHistoryKeepsNoLineThatHoldsASecret)
{
    const std::string box = Path("box.zmb");
    ASSERT_EQ(RunCli({"create", box}, "Vq7#pL2!zR9@wK4$\n").Code, 0);
    const std::string prompt = "zembrix> ";
    // Each line with a secret follows a line that generates a password of a length of its own,
    // and is followed by Ctrl-P (the previous line of the history) and Enter: what runs again
    // must be that generate line, so a password of that length is printed twice.
    const std::vector<std::string> secretLines = {
        "estimate hunter2-secret",
        "estimate \"hunter2 secret\"",
        "add web --folder 4 --title a --password hunter2-secret",
        "add web --folder 4 --title b --password=hunter2-secret",
        "passwd --answer hunter2-secret",
        "passwd --answer=hunter2-secret",
        "show a --password hunter2-secret",
        "edit a --comments OTPAUTH://totp/x?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ",
    };
    const auto length = [](std::size_t I) { return 10 + I; };
    std::vector<TPtyExchange> script = {{"Password for " + box + ": ", "Vq7#pL2!zR9@wK4$\r"}};
    for (std::size_t i = 0; i < secretLines.size(); ++i) {
        script.push_back({prompt, "generate --kinds digit --length " + std::to_string(length(i)) + "\r"});
        script.push_back({prompt, secretLines[i] + "\r"});
        script.push_back({prompt, "\x10\r"});
    }
    // A line without a secret stays, also when an option's name only begins like one.
    script.push_back({prompt, "add web --folder 4 --title c --password-prompt\r"});
    script.push_back({"Password of the web entry: ", "x1\r"});
    script.push_back({"Repeat it: ", "x1\r"});
    script.push_back({prompt, "\x10\r"});
    script.push_back({"Password of the web entry: ", "x2\r"});
    script.push_back({"Repeat it: ", "x2\r"});
    script.push_back({prompt, "exit\r"});
    const TCliResult r = RunCliOnTerminal({"open", box}, script);
    EXPECT_EQ(r.Code, 0) << r.Out;
    std::vector<std::size_t> printed(secretLines.size());
    for (std::string line : Lines(r.Out)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line.find_first_not_of("0123456789") == std::string::npos)
            for (std::size_t i = 0; i < secretLines.size(); ++i)
                printed[i] += line.size() == length(i) ? 1 : 0;
    }
    for (std::size_t i = 0; i < secretLines.size(); ++i)
        EXPECT_EQ(printed[i], 2u) << "after \"" << secretLines[i] << "\" the history recalled another line\n" << r.Out;
    EXPECT_NE(r.Out.find("web:4"), std::string::npos) << "the line with --password-prompt was recalled\n" << r.Out;
}

// An export holds every password and attachment in clear text while it is written; afterwards
// none of them, nor their base64 form, is left in the tool's memory.
TEST_F(SessionSecretsTest, AnExportLeavesNoCopyOfWhatItWroteInTheToolsMemory)
{
    const std::string password = UnshiftSecret(kShiftedPassword);
    const std::string box = Path("box.zmb");
    ASSERT_EQ(RunCli({"create", box}, password + "\n").Code, 0);
    std::mt19937 random(7);
    std::string content(40000, '\0');
    for (char& c : content)
        c = static_cast<char>(random());
    std::ofstream(Path("file.bin"), std::ios::binary) << content;
    const std::string entryPassword = "Entry-pw-long-to-find-9x";
    ASSERT_EQ(RunCli({"add", "note", box, "--folder", "3", "--title", "n", "--attach", Path("file.bin")}, password + "\n")
                  .Code,
              0);
    ASSERT_EQ(RunCli({"add", "web", box, "--folder", "4", "--title", "w", "--password", entryPassword}, password + "\n")
                  .Code,
              0);
    const auto shifted = [](std::string Plain) {
        for (char& c : Plain)
            c = static_cast<char>(c + 1);
        return Plain;
    };
    const std::string base64 = EncodeBase64(content);
    const std::vector<std::pair<std::string, std::string>> secrets = {
        {"the attachment", shifted(content.substr(30000, 48))},
        {"the attachment in base64", shifted(base64.substr(40000, 48))},
        {"the entry's password", shifted(entryPassword.substr(6))},
    };
    std::vector<std::string> found;
    const std::string prompt = "zembrix> ";
    const std::string locked = "Locked. Password for " + box + ": ";
    const TCliResult r = RunCliOnTerminal(
        {"open", box},
        {{"Password for " + box + ": ", password + "\r"},
         {prompt, "export -o " + Path("out.json") + "\r"},
         {prompt, "export --format keepass-xml -o " + Path("out.xml") + "\r"},
         {prompt, "export --format csv -o " + Path("out.csv") + "\r"},
         {prompt, "lock\r"},
         {locked, password + "\r",
          [&] {
              for (const auto& [what, secret] : secrets)
                  for (const TSecretCopy& c : FindSecretCopies(TerminalCliPid(), secret))
                      found.push_back(what + " at 0x" + std::to_string(c.Address) + (c.Utf16 ? " (UTF-16)" : "") +
                                      " in " + c.Mapping);
          }},
         {prompt, "exit\r"}});
    EXPECT_EQ(r.Code, 0) << r.Out;
    for (const std::string& f : found)
        ADD_FAILURE() << "a copy of " << f;
    // The exports hold them, so the scan looked for the right bytes.
    std::ifstream json(Path("out.json"));
    const std::string exported((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
    EXPECT_NE(exported.find(base64.substr(40000, 48)), std::string::npos);
    EXPECT_NE(exported.find(entryPassword), std::string::npos);
}

} // namespace
