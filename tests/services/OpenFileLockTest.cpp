/*
 * Tests the marks by which one copy of the program sees that a box file is open in another copy.
 * OpenFileKey names a file by its identity, so links and other paths to the same file give the
 * same key. TOpenFileMarker announces one file at a time with a .lock file in a per-user folder,
 * and withdraws it on request or on destruction. IsFileOpenedElsewhere reads those lock files and
 * clears any whose holder has died. The fixture points XDG_RUNTIME_DIR at a folder inside a
 * temporary folder, so tests never meet real locks.
 */
#include "services/OpenFileLock.h"

#include "TempDir.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <vector>
#include <csignal>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

class OpenFileLockTest : public ::testing::Test {
protected:
    TTempDir FDir;
    TScopedEnv FRuntime{"XDG_RUNTIME_DIR", FDir / "run"};
    // Creates, owner-only, the runtime folder that the environment points at.
    OpenFileLockTest() { ::mkdir((FDir / "run").c_str(), 0700); }
};

// A second copy of the program: announces the file, reports through a pipe, then waits to die.
pid_t StartHolder(const std::string& FileName)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    // The child announces from its own process, so the lock is held by a different pid. The pipe
    // makes the parent wait until the announcement has finished.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        TOpenFileMarker marker;
        const char ok = marker.Announce(FileName) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        // The child never returns, so its mark stays held until the test kills it.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = '0';
    const bool announced = ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
    return announced ? pid : -1;
}

// The lock files in the lock folder.
int LockFiles()
{
    int n = 0;
    std::error_code ec;
    // The error_code form makes a missing folder count as zero lock files instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(OpenFileLockFolder(), ec))
        n += e.path().extension() == ".lock" ? 1 : 0;
    return n;
}

TEST_F(OpenFileLockTest, KeyIsTheFilesIdentity)
{
    ::mkdir((FDir / "sub").c_str(), 0700);
    WriteAll(FDir / "CaseBox.zmb", "a");
    WriteAll(FDir / "casebox.zmb", "b");
    ASSERT_EQ(::link((FDir / "CaseBox.zmb").c_str(), (FDir / "hard.zmb").c_str()), 0);
    ASSERT_EQ(::symlink((FDir / "CaseBox.zmb").c_str(), (FDir / "soft.zmb").c_str()), 0);
    const std::string key = OpenFileKey(FDir / "CaseBox.zmb");
    EXPECT_FALSE(key.empty());
    // A path through "..", a hard link and a symbolic link all reach the same file, so they give
    // the same key.
    EXPECT_EQ(OpenFileKey(FDir / "sub/../CaseBox.zmb"), key);
    EXPECT_EQ(OpenFileKey(FDir / "hard.zmb"), key);
    EXPECT_EQ(OpenFileKey(FDir / "soft.zmb"), key);
    // The two files differ only in case, so on this file system they are distinct and their keys
    // differ.
    EXPECT_NE(OpenFileKey(FDir / "casebox.zmb"), key); // another file, whatever its name
    // A missing file gives an empty key.
    EXPECT_EQ(OpenFileKey(FDir / "missing.zmb"), "");
    EXPECT_EQ(OpenFileLockFolder(), FDir / "run/Zembrix");
}

TEST_F(OpenFileLockTest, AnnouncementIsSeenUntilWithdrawnAndLeavesNoFile)
{
    const std::string box = FDir / "CaseBox.zmb";
    WriteAll(box, "box");
    WriteAll(FDir / "casebox.zmb", "another box");
    WriteAll(FDir / "second.zmb", "a second box");
    ASSERT_EQ(::link(box.c_str(), (FDir / "hard.zmb").c_str()), 0);
    EXPECT_FALSE(IsFileOpenedElsewhere(box));
    {
        TOpenFileMarker marker;
        ASSERT_TRUE(marker.Announce(box));
        // A mark made by this process also counts as open elsewhere, and a hard link to the box
        // sees it.
        EXPECT_TRUE(IsFileOpenedElsewhere(FDir / "hard.zmb"));
        ::mkdir((FDir / "x").c_str(), 0700);
        EXPECT_TRUE(IsFileOpenedElsewhere(FDir / "x/../CaseBox.zmb"));
        EXPECT_FALSE(IsFileOpenedElsewhere(FDir / "casebox.zmb"));
        // Each announcement makes exactly one lock file.
        EXPECT_EQ(LockFiles(), 1);

        // Announcing another file replaces the first.
        ASSERT_TRUE(marker.Announce(FDir / "second.zmb"));
        EXPECT_FALSE(IsFileOpenedElsewhere(box));
        EXPECT_TRUE(IsFileOpenedElsewhere(FDir / "second.zmb"));
        EXPECT_EQ(LockFiles(), 1);
        marker.Withdraw();
        EXPECT_FALSE(IsFileOpenedElsewhere(FDir / "second.zmb"));
        EXPECT_EQ(LockFiles(), 0);
        // The box is announced again so the end of the scope can show that destruction withdraws
        // it.
        ASSERT_TRUE(marker.Announce(box));
    }
    EXPECT_FALSE(IsFileOpenedElsewhere(box)); // destruction withdraws
    EXPECT_EQ(LockFiles(), 0);
    TOpenFileMarker marker;
    // A file that does not exist cannot be announced.
    EXPECT_FALSE(marker.Announce(FDir / "missing.zmb"));
}

TEST_F(OpenFileLockTest, AnotherProcessSeesTheAnnouncementUntilItDies)
{
    const std::string box = FDir / "Shared.zmb";
    WriteAll(box, "box");
    const pid_t holder = StartHolder(box);
    ASSERT_GT(holder, 0);
    EXPECT_TRUE(IsFileOpenedElsewhere(box));

    // Two copies may announce the same box; each keeps it marked, and the lock file stays.
    TOpenFileMarker mine;
    // A second announcement of the same box adds no lock file, and withdrawing it leaves the
    // holder's mark in place.
    EXPECT_TRUE(mine.Announce(box));
    mine.Withdraw();
    EXPECT_TRUE(IsFileOpenedElsewhere(box));
    EXPECT_EQ(LockFiles(), 1);

    ::kill(holder, SIGKILL); // a crash: nobody withdraws
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    EXPECT_FALSE(IsFileOpenedElsewhere(box));
    EXPECT_EQ(LockFiles(), 0); // the check took the leftover away
}

// Lock files of killed copies (and of older releases, named otherwise) go when the next copy
// announces a box; those still held stay.
TEST_F(OpenFileLockTest, LeftoverLockFilesAreRemoved)
{
    WriteAll(FDir / "a.zmb", "a");
    WriteAll(FDir / "b.zmb", "b");
    const pid_t holder = StartHolder(FDir / "a.zmb");
    ASSERT_GT(holder, 0);
    // Adds 66 lock files with no live holder, plus one file that is not a lock. The next
    // announcement removes the 66 and keeps the holder's lock and its own, which leaves 2.
    for (int i = 0; i < 66; ++i)
        WriteAll(OpenFileLockFolder() + "/" + std::to_string(1000 + i) + "0123abcd.lock", "/OLD/BOX.ZMB\n");
    WriteAll(OpenFileLockFolder() + "/notes.txt", "not a lock");
    EXPECT_EQ(LockFiles(), 67);
    TOpenFileMarker marker;
    ASSERT_TRUE(marker.Announce(FDir / "b.zmb"));
    EXPECT_EQ(LockFiles(), 2);
    EXPECT_TRUE(IsFileOpenedElsewhere(FDir / "a.zmb"));
    EXPECT_TRUE(std::filesystem::exists(OpenFileLockFolder() + "/notes.txt"));
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

TEST_F(OpenFileLockTest, ProgramsStartedWhileOpenDoNotKeepTheMark)
{
    const std::string box = FDir / "Box.zmb";
    WriteAll(box, "box");
    TOpenFileMarker marker;
    ASSERT_TRUE(marker.Announce(box));
    pid_t child = 0;
    char sleepArg[] = "sleep";
    char seconds[] = "30";
    char* argv[] = {sleepArg, seconds, nullptr};
    // If the child started while the box is announced kept the mark alive, the box would still
    // read as open after Withdraw. The check below shows that it does not.
    ASSERT_EQ(::posix_spawnp(&child, "sleep", nullptr, nullptr, argv, environ), 0);
    marker.Withdraw();
    EXPECT_FALSE(IsFileOpenedElsewhere(box));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

// A lock folder made by someone else (in a shared temporary folder another user can make it
// first) or open to others is never read: its locks could say anything. Every box then counts as
// open elsewhere, and the callers say why.
TEST_F(OpenFileLockTest, RefusesAFolderThatIsNotPrivatelyOurs)
{
    WriteAll(FDir / "Box.zmb", "box");
    const std::string folder = FDir / "run/Zembrix";
    struct TCase {
        const char* Name;
        std::function<bool()> Make; // false: this machine cannot make the case (not root)
    };
    const std::vector<TCase> cases = {
        {"open to others", [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 0777) == 0; }},
        {"readable by the group", [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chmod(folder.c_str(), 0750) == 0; }},
        {"a link to a private folder", [&] {
             ::mkdir((FDir / "elsewhere").c_str(), 0700);
             return ::symlink((FDir / "elsewhere").c_str(), folder.c_str()) == 0;
         }},
        {"another user's", [&] { return ::mkdir(folder.c_str(), 0700) == 0 && ::chown(folder.c_str(), 4242, 4242) == 0; }},
    };
    for (const TCase& c : cases) {
        // remove_all clears whatever the previous case made, including a link itself.
        std::filesystem::remove_all(folder);
        if (!c.Make()) {
            std::cout << "not tried here (needs root): " << c.Name << '\n';
            continue;
        }
        // A folder that is not privately this user's makes every box count as open, and makes
        // Announce fail without leaving the marker announced.
        EXPECT_FALSE(OpenFileLockFolderTrusted()) << c.Name;
        EXPECT_TRUE(IsFileOpenedElsewhere(FDir / "Box.zmb")) << c.Name;
        TOpenFileMarker marker;
        EXPECT_FALSE(marker.Announce(FDir / "Box.zmb")) << c.Name;
        EXPECT_FALSE(marker.Announced()) << c.Name;
    }
    std::filesystem::remove(folder);
    EXPECT_TRUE(OpenFileLockFolderTrusted()) << "a missing folder is made private";
    // Once the folder has been made afresh, the box reads as free again.
    EXPECT_FALSE(IsFileOpenedElsewhere(FDir / "Box.zmb"));
}

TEST_F(OpenFileLockTest, FallsBackToAPrivateFolderInTemp)
{
    ::unsetenv("XDG_RUNTIME_DIR");
    TScopedEnv tmp("TMPDIR", FDir.Path().string());
    // Without XDG_RUNTIME_DIR, the folder is "Zembrix-" followed by the effective uid, under
    // TMPDIR, so users sharing one temporary folder each get their own.
    EXPECT_EQ(OpenFileLockFolder(), FDir / ("Zembrix-" + std::to_string(::geteuid())));
    WriteAll(FDir / "Box.zmb", "box");
    TOpenFileMarker marker;
    ASSERT_TRUE(marker.Announce(FDir / "Box.zmb"));
    // A path through "./" still names the announced box.
    EXPECT_TRUE(IsFileOpenedElsewhere(FDir / "./Box.zmb"));
    struct stat st {};
    ASSERT_EQ(::stat(OpenFileLockFolder().c_str(), &st), 0);
    // The fallback folder is made owner-only as well.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

} // namespace
