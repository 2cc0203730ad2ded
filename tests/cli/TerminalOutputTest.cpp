// Texts from boxes and input files on their way to the terminal: control characters are shown
// escaped in every listing, progress line, warning and message, so that no stored text can
// drive the terminal; scripts still get the bytes where they ask for them.
#include "CliFolderTest.h"
#include "CliRunner.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>

namespace {

const std::string kPwd = "s3cret-口令";
const std::string kHead = R"({"format":"zembrix-export","version":1,)";

// Control characters as XML carries them: as references.
std::string XmlText(const std::string& Text)
{
    std::string out;
    for (const char c : Text)
        out += static_cast<unsigned char>(c) < 0x20 ? "&#" + std::to_string(c) + ";" : std::string(1, c);
    return out;
}

std::string XmlGroup(const std::string& Name)
{
    return "<KeePassFile><Root><Group><Name>r</Name><Group><Name>" + Name +
           "</Name><Entry><String><Key>Title</Key><Value>x</Value></String></Entry></Group></Group></Root></KeePassFile>";
}

class TerminalOutput : public TCliFolderTest {
};

// Stored texts and names in input files reach the terminal with their control characters
// escaped: they cannot set its title, clear it, move the cursor or hide what came before.
TEST_F(TerminalOutput, ControlCharactersInTextsReachNoTerminal)
{
    const struct TSequence {
        std::string Raw, Shown;
    } sequences[] = {
        {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"}, // sets the window title
        {"\x1b[2J", "\\x1b[2J"},                     // clears the screen
        {"\x1b[1A\r", "\\x1b[1A\\x0d"},              // moves up over the line before
        {"a\bb\x7f", "a\\x08b\\x7f"},
    };
    for (const TSequence& s : sequences) {
        SCOPED_TRACE(s.Shown);
        const std::string box = Path("box.zmb");
        std::filesystem::remove(box);
        ASSERT_EQ(RunCli({"create", box}, kPwd + "\n").Code, 0);
        // JSON carries every control character (escaped); the group name comes in a KeePass
        // file, whose reading prints it raw from the file.
        nlohmann::json doc = nlohmann::json::parse(kHead + R"("folders":[],"web":[]})");
        doc["folders"].push_back({{"id", 4}, {"parent", 1}, {"name", "f" + s.Raw}, {"sort", 1}});
        doc["web"].push_back({{"folder", 4}, {"title", "t" + s.Raw}, {"comments", "c" + s.Raw + "\nline 2"}});
        WriteFile(Path("in.json"), doc.dump());
        WriteFile(Path("in.xml"), XmlGroup("g" + XmlText(s.Raw)));
        const std::vector<std::vector<std::string>> commands = {
            {"import", box, Path("in.json")}, {"import", box, Path("in.xml")}, {"ls", box}, {"ls", box, "<网上信息>/f" + s.Raw},
            {"show", box, "web:1"},           {"tree", box},                  {"search", box, "t"},
            {"mkdir", box, "<网上信息>", "f" + s.Raw}, // refused, quoting the folder that exists
        };
        for (const auto& args : commands) {
            const TCliResult r = RunCli(args, kPwd + "\n");
            const std::string shown = r.Out + r.Err;
            EXPECT_EQ(shown.find_first_of("\x1b\x07\b\x7f"), std::string::npos) << args[0] << ": " << shown;
            EXPECT_NE(shown.find(s.Shown), std::string::npos) << args[0] << ": " << shown;
        }
        // Scripts get the bytes as stored; a terminal gets them escaped as everywhere else.
        EXPECT_EQ(RunCli({"show", box, "web:1", "-a", "title"}, kPwd + "\n").Out, "t" + s.Raw + "\n");
        const TCliResult t = RunCliOnTerminal({"show", box, "web:1", "-a", "title", "-a", "comments"},
                                              {{"Password for " + box + ": ", kPwd + "\r"}});
        EXPECT_EQ(t.Out.find_first_of("\x1b\x07\b\x7f"), std::string::npos) << t.Out;
        EXPECT_NE(t.Out.find("t" + s.Shown), std::string::npos) << t.Out;
        EXPECT_NE(t.Out.find("line 2"), std::string::npos) << t.Out;
    }
    // C1 controls (here CSI, U+009B) a box cannot store; the warning that says so shows it
    // escaped too.
    const std::string box = Path("box.zmb");
    WriteFile(Path("c1.json"), kHead + R"("web":[{"folder":1,"title":"x\u009b2J"}]})");
    const TCliResult r = RunCli({"import", box, Path("c1.json")}, kPwd + "\n");
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_NE(r.Err.find("web entry \"x\\x9b2J\""), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("\xc2\x9b"), std::string::npos) << r.Err;
}

} // namespace
