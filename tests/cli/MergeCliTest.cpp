// `merge`, `merge --conflicts` and the git merge driver, end to end: what the report says and
// the exit code, the password asked once, a failed merge that leaves the box byte for byte as
// it was, the names sync engines give conflict copies, moving merged copies aside without
// overwriting anything, and a real `git merge` that runs the driver with the password typed on
// a terminal.
#include "CliFolderTest.h"
#include "CliRunner.h"
#include "services/ConflictCopies.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kPwd = "merge-pw-1";

class MergeCliTest : public TCliFolderTest {
protected:
    // box.zmb with one web entry "mail" (user bob) and a note, and its copies base.zmb and copy.zmb.
    void SetUp() override
    {
        TCliFolderTest::SetUp();
        FBox = NewBox("box.zmb", kPwd);
        Ok({"add", "web", FBox, "--folder", "4", "--title", "mail", "--user", "bob", "--password", "p1",
            "--comments", "mail-comment-xyz"});
        Ok({"add", "note", FBox, "--folder", "3", "--title", "passport", "--body", "scan"});
        fs::copy_file(FBox, Path("base.zmb"));
        fs::copy_file(FBox, Path("copy.zmb"));
    }

    std::string Ok(const std::vector<std::string>& Args, const std::string& Input = kPwd + "\n")
    {
        const TCliResult r = RunCli(Args, Input);
        EXPECT_EQ(r.Code, 0) << Args.front() << ": " << r.Err;
        return r.Out;
    }
    // The titles of the box's web entries in folder 4, as `ls` prints them.
    std::string Listing(const std::string& Box) { return Ok({"ls", Box, "4"}); }

    std::string FBox;
};

int Count(const std::string& Text, const std::string& Part)
{
    int n = 0;
    for (std::size_t at = Text.find(Part); at != std::string::npos; at = Text.find(Part, at + Part.size()))
        ++n;
    return n;
}

// Text with every run of spaces made one, to compare table rows without their padding.
std::string Words(const std::string& Text)
{
    std::string out;
    for (char ch : Text)
        if (ch != ' ' || (!out.empty() && out.back() != ' '))
            out += ch;
    return out;
}

// Two and three ways, clean and with conflicts: the report's line and the exit code.
TEST_F(MergeCliTest, ReportAndExitCode)
{
    const auto addForum = [&](const std::string& B) { Ok({"add", "web", B, "--folder", "4", "--title", "forum"}); };
    const auto setMail = [&](const std::string& Pw) {
        return [this, Pw](const std::string& B) { Ok({"edit", B, "web:1", "--password", Pw}); };
    };
    const auto nothing = [](const std::string&) {};
    struct TCase {
        const char* Name;
        std::function<void(const std::string&)> Ours, Copy;
        bool ThreeWay;
        int Code;
        std::string Line; // the report line's first columns: change, path, title
    } cases[] = {
        {"added in the copy", nothing, addForum, false, 0, "added web/电子邮件 forum"},
        {"changed in the copy, two ways", nothing, setMail("p2"), false, 1, "conflict web/电子邮件 mail(冲突)"},
        {"changed in the copy, three ways", nothing, setMail("p2"), true, 0, "changed web/电子邮件 mail"},
        {"changed on both sides", setMail("p3"), setMail("p2"), true, 1, "conflict web/电子邮件 mail(冲突)"},
    };
    fs::copy_file(FBox, Path("start.zmb"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::copy_file(Path("start.zmb"), FBox, fs::copy_options::overwrite_existing);
        fs::copy_file(Path("start.zmb"), Path("copy.zmb"), fs::copy_options::overwrite_existing);
        c.Ours(FBox);
        c.Copy(Path("copy.zmb"));
        const std::string copyBytes = ReadFile(Path("copy.zmb"));
        std::vector<std::string> args{"merge", FBox, Path("copy.zmb")};
        if (c.ThreeWay)
            args.insert(args.end(), {"--base", Path("base.zmb")});
        const TCliResult r = RunCli(args, kPwd + "\n");
        EXPECT_EQ(r.Code, c.Code) << r.Err;
        const std::vector<std::string> lines = Lines(r.Out);
        ASSERT_EQ(lines.size(), 2u) << r.Out;
        EXPECT_TRUE(Words(lines[1]).starts_with(c.Line)) << lines[1];
        EXPECT_TRUE(ReadFile(Path("copy.zmb")) == copyBytes); // the copy is only read
        const std::string title = c.Line.substr(c.Line.rfind(' ') + 1);
        EXPECT_NE(Listing(FBox).find(title), std::string::npos) << Listing(FBox);
    }
}

// Every failure ends with 3 and the box as it was, byte for byte.
TEST_F(MergeCliTest, FailureLeavesTheBoxUnchanged)
{
    WriteFile(Path("notes.zmb"), "just some text, not a box\n");
    fs::create_hard_link(FBox, Path("link.zmb"));
    // A copy cut short in its attachment: it opens, and its entries fail to read during the merge.
    WriteFile(Path("big.txt"), [] {
        std::string text;
        unsigned x = 12345;
        for (int i = 0; i < 200000; ++i) {
            x = x * 1103515245 + 12345;
            text += char('a' + (x >> 16) % 16);
        }
        return text;
    }());
    fs::copy_file(FBox, Path("damaged.zmb"));
    Ok({"add", "note", Path("damaged.zmb"), "--folder", "3", "--title", "big", "--attach", Path("big.txt")});
    Ok({"add", "web", Path("damaged.zmb"), "--folder", "4", "--title", "after"});
    fs::resize_file(Path("damaged.zmb"), fs::file_size(Path("damaged.zmb")) * 8 / 10);
    const std::string before = ReadFile(FBox);
    struct TCase {
        const char* Name;
        std::vector<std::string> Others;
        std::string Input;
        std::string Message;
    } cases[] = {
        {"no box", {Path("copy.zmb"), Path("notes.zmb")}, kPwd + "\n", "notes.zmb: not a password box"},
        {"the box itself", {Path("link.zmb")}, kPwd + "\n", "link.zmb: this is the box itself"},
        {"missing", {Path("gone.zmb")}, kPwd + "\n", "gone.zmb: no such file"},
        {"wrong password for the box", {Path("copy.zmb")}, "nope\n", "box.zmb: wrong password"},
        {"wrong password for a copy", {Path("copy.zmb")}, kPwd + "\n", ""}, // set below
        {"copy cut short", {Path("damaged.zmb")}, kPwd + "\n", "the box is as it was"},
    };
    // The copy's password changed: the box's is refused, the one typed next as well.
    Ok({"passwd", Path("copy.zmb")}, kPwd + "\nother-pw-2\n");
    cases[4].Input = kPwd + "\nnot-it\n";
    cases[4].Message = "copy.zmb: wrong password";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args{"merge", FBox};
        args.insert(args.end(), c.Others.begin(), c.Others.end());
        const TCliResult r = RunCli(args, c.Input);
        EXPECT_EQ(r.Code, 3) << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_TRUE(ReadFile(FBox) == before); // (not EXPECT_EQ: no dump of the whole file)
    }
}

// The password is asked once for the box and tried on every copy; only the copy with another
// password asks again, and the copy after it is opened with one of the two given.
TEST_F(MergeCliTest, PasswordAskedOnceAndAgainOnlyForACopyThatRefusesIt)
{
    for (const char* name : {"c1.zmb", "c2.zmb", "c3.zmb"}) {
        fs::copy_file(FBox, Path(name));
        Ok({"add", "web", Path(name), "--folder", "4", "--title", std::string("from-") + name});
    }
    Ok({"passwd", Path("c2.zmb")}, kPwd + "\nother-pw-2\n");
    Ok({"passwd", Path("c3.zmb")}, kPwd + "\nother-pw-2\n");
    const TCliResult r = RunCliOnTerminal({"merge", FBox, Path("c1.zmb"), Path("c2.zmb"), Path("c3.zmb")},
                                          {{"Password for " + FBox + ": ", kPwd + "\r"},
                                           {"Password for " + Path("c2.zmb") + ": ", "other-pw-2\r"}});
    EXPECT_EQ(r.Code, 0) << r.Out;
    EXPECT_EQ(Count(r.Out, "Password for"), 2) << r.Out;
    const std::string listing = Listing(FBox);
    for (const char* title : {"from-c1.zmb", "from-c2.zmb", "from-c3.zmb"})
        EXPECT_NE(listing.find(title), std::string::npos) << listing;
}

// --dry-run only reports; --json reports the same without a password or comment.
TEST_F(MergeCliTest, DryRunWritesNothingAndJsonHoldsNoSecrets)
{
    Ok({"add", "web", Path("copy.zmb"), "--folder", "4", "--title", "forum", "--user", "ann", "--password",
        "forum-secret-pw", "--comments", "forum-comment-xyz"});
    Ok({"edit", Path("copy.zmb"), "web:1", "--password", "mail-secret-pw"});
    const std::string before = ReadFile(FBox);
    const TCliResult r = RunCli({"merge", FBox, Path("copy.zmb"), "--dry-run", "--json"}, kPwd + "\n");
    EXPECT_EQ(r.Code, 1) << r.Err;
    EXPECT_TRUE(ReadFile(FBox) == before);
    const nlohmann::json j = nlohmann::json::parse(r.Out);
    EXPECT_EQ(j["dry_run"], true);
    EXPECT_EQ(j["conflicts"], true);
    ASSERT_EQ(j["changes"].size(), 2u) << r.Out;
    std::set<std::string> seen;
    for (const auto& c : j["changes"])
        seen.insert(c["change"].get<std::string>() + " " + c["path"].get<std::string>() + " " +
                    c["title"].get<std::string>() + " " + c.value("user", ""));
    EXPECT_EQ(seen, (std::set<std::string>{"added web/电子邮件 forum ann", "conflict web/电子邮件 mail(冲突) bob"}));
    for (const std::string& secret :
         {kPwd, std::string("forum-secret-pw"), std::string("mail-secret-pw"), std::string("p1"),
          std::string("forum-comment-xyz"), std::string("mail-comment-xyz")})
        EXPECT_EQ((r.Out + r.Err).find(secret), std::string::npos) << secret;
}

TEST(ConflictCopyNames, SyncEnginePatternsAndLookalikes)
{
    struct TCase {
        const char* Name;
        bool Match;
    } cases[] = {
        {"box.sync-conflict-20261201-101500-ABCDEFG.zmb", true},
        {"box (conflicted copy 2026-12-01).zmb", true},
        {"box (conflicted copy 2026-12-01 101500).zmb", true},
        {"box (Alice's conflicted copy 2026-12-01).zmb", true},
        {"box (Alice Smith's conflicted copy 2026-12-01).zmb", true},
        {"box (Alice\u2019s conflicted copy 2026-12-01).zmb", true},
        {"box (Alice's conflicted copy 2026-12-01) (2).zmb", true},
        {"box (conflicted copy 2026-12-01) (12).zmb", true},
        {"box_conflict-20261201-101500.zmb", true},
        {"box.zmb", false},
        {"box.zmb.bak", false},
        {"box (copy).zmb", false},
        {"abox.sync-conflict-20261201-101500-ABCDEFG.zmb", false},
        {"other.sync-conflict-20261201-101500-ABCDEFG.zmb", false},
        {"box.sync-conflict-20261201-101500-ABCDEFG.txt", false},
        {"box.sync-conflict-20261201-101500-ABCDEFG.zmb.tmp", false},
        {"box.sync-conflict-2026121-101500-ABCDEFG.zmb", false},   // 7-digit date
        {"box.sync-conflict-20261201-10150-ABCDEFG.zmb", false},   // 5-digit time
        {"box.sync-conflict-20261201-101500-ABCDEF.zmb", false},   // 6-character device id
        {"box.sync-conflict-20261201-101500-ABCDEFGH.zmb", false}, // 8-character device id
        {"box.sync-conflict-20261201-101500-abcdefg.zmb", false},  // lower case
        {"box.sync-conflict-20261301-101500-ABCDEFG.zmb", false},  // month 13
        {"box (conflicted copy 2026-12-1).zmb", false},
        {"box (conflicted copy 26-12-01).zmb", false},
        {"box (conflicted copy 2026-12-01 1015).zmb", false},
        {"box (conflicted copy).zmb", false},
        {"box (s conflicted copy 2026-12-01).zmb", false},
        {"box ('s conflicted copy 2026-12-01).zmb", false},
        {"box (A(b)'s conflicted copy 2026-12-01).zmb", false},
        {"box (conflicted copy 2026-12-01) (0).zmb", false},
        {"box (conflicted copy 2026-12-01)(2).zmb", false},
        {"box (conflicted copy 2026-12-01).zmb.zmb", false},
        {"box_conflict-20261201-1015.zmb", false},
        {"box_conflict-20261201.zmb", false},
        {"box-conflict-20261201-101500.zmb", false},
        {"Box_conflict-20261201-101500.zmb", false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsConflictCopyName("box.zmb", c.Name), c.Match) << c.Name;
    // A box without an extension has its copies without one.
    EXPECT_TRUE(IsConflictCopyName("vault", "vault (conflicted copy 2026-12-01)"));
    EXPECT_FALSE(IsConflictCopyName("vault", "vault (conflicted copy 2026-12-01).zmb"));
}

// --conflicts lists the copies beside the box and nothing that only looks like one; --all merges
// them with one password and moves each into merged/ (made private), never over a file there.
TEST_F(MergeCliTest, ConflictsFoundMergedAndMovedAside)
{
    const std::string sync = "box.sync-conflict-20261201-101500-ABCDEFG.zmb";
    const std::string dropbox = "box (Alice's conflicted copy 2026-12-01).zmb";
    const std::vector<std::pair<std::string, std::string>> copies{
        {sync, "from-sync"}, {dropbox, "from-dropbox"}, {"box (copy).zmb", "from-lookalike"},
        {"other.sync-conflict-20261201-101500-ABCDEFG.zmb", "from-other"}};
    for (const auto& [name, title] : copies) {
        fs::copy_file(Path("copy.zmb"), Path(name));
        Ok({"add", "web", Path(name), "--folder", "4", "--title", title});
    }
    fs::create_directory(Path(dropbox + ".d"));
    EXPECT_EQ(Ok({"merge", "--conflicts", FBox}), Path(dropbox) + "\n" + Path(sync) + "\n");

    const TCliResult r = RunCli({"merge", "--conflicts", "--all", FBox}, kPwd + "\n");
    EXPECT_EQ(r.Code, 0) << r.Err;
    EXPECT_EQ(fs::status(Path("merged")).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(fs::exists(Path("merged/" + sync)));
    EXPECT_TRUE(fs::exists(Path("merged/" + dropbox)));
    EXPECT_FALSE(fs::exists(Path(sync)));
    EXPECT_TRUE(fs::exists(Path("box (copy).zmb")));
    const std::string listing = Listing(FBox);
    EXPECT_NE(listing.find("from-sync"), std::string::npos) << listing;
    EXPECT_NE(listing.find("from-dropbox"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("from-lookalike"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("from-other"), std::string::npos) << listing;

    // The engine leaves a copy of the same name again: it goes beside the first, numbered.
    const std::string first = ReadFile(Path("merged/" + sync));
    fs::copy_file(Path("copy.zmb"), Path(sync));
    EXPECT_EQ(RunCli({"merge", "--conflicts", "--all", FBox}, kPwd + "\n").Code, 0);
    EXPECT_TRUE(ReadFile(Path("merged/" + sync)) == first);
    EXPECT_TRUE(fs::exists(Path("merged/box.sync-conflict-20261201-101500-ABCDEFG.2.zmb")));
    EXPECT_FALSE(fs::exists(Path(sync)));
}

// A real `git merge` of two branches that changed the box, through the driver, the password
// typed on the terminal while git's standard input is empty.
TEST_F(MergeCliTest, GitMergeDriver)
{
    const std::string repo = Path("repo");
    fs::create_directory(repo);
    fs::create_directory(Path("home"));
    ::setenv("HOME", Path("home").c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    const auto git = [&](std::vector<std::string> Args) {
        Args.insert(Args.begin(), {"-C", repo});
        const TCliResult r = RunProgram("/usr/bin/git", Args);
        EXPECT_EQ(r.Code, 0) << Args[2] << ": " << r.Err;
        return r.Out;
    };
    const std::string box = repo + "/box.zmb";
    git({"init", "-q", "-b", "main"});
    git({"config", "user.name", "Test"});
    git({"config", "user.email", "test@example.invalid"});
    git({"config", "merge.zembrix.name", "Zembrix password box"});
    git({"config", "merge.zembrix.driver", std::string(ZEMBRIX_CLI) + " git-merge %O %A %B"});
    WriteFile(repo + "/.gitattributes", "*.zmb merge=zembrix\n");
    fs::copy_file(FBox, box);
    git({"add", "."});
    git({"commit", "-q", "-m", "box"});
    const auto commit = [&](const std::string& Branch, const std::vector<std::string>& Change) {
        git({"checkout", "-q", Branch});
        Ok(Change);
        git({"commit", "-q", "-am", Branch});
    };
    const auto merge = [&](const std::string& Branch) {
        return RunProgramOnTerminal("/bin/sh", {"-c", "cd " + repo + " && exec git merge --no-edit " + Branch + " </dev/null"},
                                    {{": ", kPwd + "\r"}});
    };

    // Clean: an entry added on each branch.
    git({"branch", "other"});
    commit("other", {"add", "web", box, "--folder", "4", "--title", "forum"});
    commit("main", {"add", "web", box, "--folder", "4", "--title", "news"});
    TCliResult r = merge("other");
    EXPECT_EQ(r.Code, 0) << r.Out;
    EXPECT_EQ(git({"status", "--porcelain"}), "");
    std::string listing = Listing(box);
    EXPECT_NE(listing.find("forum"), std::string::npos) << listing;
    EXPECT_NE(listing.find("news"), std::string::npos) << listing;

    // Both branches changed the same entry: git stops with the box conflicted, both versions in it.
    git({"branch", "-f", "other2"});
    commit("other2", {"edit", box, "web:1", "--password", "from-other"});
    commit("main", {"edit", box, "web:1", "--password", "from-main"});
    r = merge("other2");
    EXPECT_EQ(r.Code, 1) << r.Out;
    EXPECT_EQ(git({"diff", "--name-only", "--diff-filter=U"}), "box.zmb\n");
    listing = Listing(box);
    EXPECT_NE(listing.find("mail(冲突)"), std::string::npos) << listing;
}

} // namespace
