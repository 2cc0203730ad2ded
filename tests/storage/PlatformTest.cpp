// The file platform layer: sharing that keeps other processes out, the read-only rule, full
// paths and the messages of failed opens.
#include "StorageTestUtil.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

namespace {

// A second process that opens a database on request, so sharing is tested across processes.
// It is forked before the parent opens anything, so it inherits no descriptor (and no lock).
class TOtherProcess {
public:
    // Both pipes are made before the fork so each process gets all four ends. Each side then
    // closes the ends it does not use, so a read sees end-of-file once the other side closes its
    // write end.
    explicit TOtherProcess(const std::string& FileName)
    {
        if (pipe(FToChild) != 0 || pipe(FFromChild) != 0)
            throw std::runtime_error("pipe");
        // In the child, fork returns 0 and control enters Serve, which ends with _exit, so the
        // child never returns into the test body.
        FPid = fork();
        if (FPid < 0)
            throw std::runtime_error("fork");
        if (FPid == 0)
            Serve(FileName); // never returns
        // The parent keeps only the write end of FToChild and the read end of FFromChild.
        close(FToChild[0]);
        close(FFromChild[1]);
    }
    ~TOtherProcess()
    {
        // The 'q' ends the child's loop. Closing the write end also ends it by end-of-file if the
        // byte is not read. waitpid then reaps the child.
        const char quit = 'q';
        (void)!write(FToChild[1], &quit, 1);
        close(FToChild[1]);
        close(FFromChild[0]);
        int status = 0;
        waitpid(FPid, &status, 0);
    }

    // 'o': the open worked; 'u': refused because another process uses the file; '?': other error.
    char TryOpen(bool Exclusive)
    {
        // Each call sends one command byte and waits for one answer byte, so parent and child run
        // in lockstep. '!' means the pipe itself failed, which is distinct from the child's three
        // answers.
        const char cmd = Exclusive ? 'x' : 's';
        char answer = '?';
        if (write(FToChild[1], &cmd, 1) != 1 || read(FFromChild[0], &answer, 1) != 1)
            return '!';
        return answer;
    }

private:
    [[noreturn]] void Serve(const std::string& FileName)
    {
        close(FToChild[1]);
        close(FFromChild[0]);
        char cmd = 0;
        // Each command builds a fresh database inside the try block, so that database is destroyed
        // before the answer byte is sent back.
        while (read(FToChild[0], &cmd, 1) == 1 && cmd != 'q') {
            char answer = '?';
            try {
                TNorkDatabase db;
                db.SetExclusive(cmd == 'x');
                answer = db.Open(FileName, "") ? 'o' : '?';
            } catch (const EFileError& e) {
                const std::string text = e.what();
                // Only an EFileError whose message names this file and gives the in-use reason
                // counts as 'u'. Every other exception leaves '?'.
                if (text.find(FileName) != std::string::npos && text.find("in use by another process") != std::string::npos)
                    answer = 'u';
            } catch (...) {
            }
            (void)!write(FFromChild[1], &answer, 1);
        }
        // _exit skips atexit handlers and static destructors, so the child's copy of the test
        // program does not run that cleanup a second time.
        _exit(0);
    }

    // Index 0 is the read end and index 1 the write end of each pipe, as pipe() fills them.
    int FToChild[2] = {-1, -1};
    int FFromChild[2] = {-1, -1};
    pid_t FPid = -1;
};

using Platform = TStorageTest;

TEST_F(Platform, SharingModesKeepOtherProcessesOut)
{
    const std::string file = MakeDatabase("shared.zmb", {"T"});
    TOtherProcess other(file);

    EXPECT_EQ(other.TryOpen(true), 'o') << "nobody holds the file";

    {
        TNorkDatabase db; // exclusive by default
        ASSERT_TRUE(db.Open(file, ""));
        EXPECT_EQ(other.TryOpen(true), 'o') << "an open database holds the file only during operations";
        // Between BeginUpdate and EndUpdate, an exclusive holder makes the child's open fail in
        // both modes.
        db.BeginUpdate();
        EXPECT_EQ(other.TryOpen(true), 'u');
        EXPECT_EQ(other.TryOpen(false), 'u');
        db.EndUpdate();
        EXPECT_EQ(other.TryOpen(true), 'o') << "the bracket's end releases the file";
    }
    {
        TNorkDatabase db;
        db.SetExclusive(false);
        ASSERT_TRUE(db.Open(file, ""));
        db.BeginUpdate();
        // A shared holder admits another shared open but refuses an exclusive one.
        EXPECT_EQ(other.TryOpen(false), 'o') << "shared opens live side by side";
        EXPECT_EQ(other.TryOpen(true), 'u');
        db.EndUpdate();
    }
}

TEST_F(Platform, FailedOpenNamesTheFileAndTheReason)
{
    // The file is never created, so Open must fail with the system's missing-file text and the
    // full path.
    const std::string missing = FTemp.File("missing.zmb");
    TNorkDatabase db;
    try {
        db.Open(missing, "");
        ADD_FAILURE() << "a missing file opened";
    } catch (const EFileError& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(missing), std::string::npos) << text;
        EXPECT_NE(text.find("No such file or directory"), std::string::npos) << text;
    }
    // A failed open leaves the database inactive.
    EXPECT_FALSE(db.Active());

    TNorkDiskFileStream stream;
    EXPECT_THROW(stream.Open(missing), EFileError);
    EXPECT_TRUE(stream.FileIsReadOnly()) << "a missing file counts as read-only";
    EXPECT_TRUE(stream.ReadOnly());
}

TEST_F(Platform, ReadOnlyDatabaseRefusesChangesInsteadOfDroppingThem)
{
    const std::string file = MakeDatabase("ro.zmb", {"T"});
    {
        TNorkDatabase db;
        ASSERT_TRUE(db.Open(file, ""));
        TNorkTable table(&db);
        table.Open("T", false);
        const auto rec = Record(20, 1);
        // A writable open adds record 1 first, so the read-only open has a record to read, modify
        // and delete.
        table.AppendRecord(rec.data(), 20, 0);
    }
    // The snapshot is taken after the writable database is destroyed. It is compared at the end to
    // show that the refused calls wrote nothing.
    const std::vector<uint8_t> before = ReadFileBytes(file);

    TNorkDatabase db;
    db.SetReadOnly(true);
    ASSERT_TRUE(db.Open(file, ""));
    TNorkTable table(&db);
    table.Open("T", false);
    std::vector<uint8_t> out(20);
    EXPECT_TRUE(table.ReadRecord(1, out.data())) << "reading works";

    const auto rec = Record(20, 2);
    // Every refused change must raise exactly this message, which is built from the full name
    // MakeDatabase returned.
    const std::string refused = "Cannot write file \"" + file + "\". The file is open for reading only.";
    EXPECT_RAISES(table.AppendRecord(rec.data(), 20, 0), EFileError, refused);
    EXPECT_RAISES(table.ModifyRecord(1, rec.data(), 20), EFileError, refused);
    EXPECT_RAISES(table.DeleteRecord(1), EFileError, refused);
    EXPECT_RAISES(db.CreateTable("U", 4, 0, 1), EFileError, refused);
    EXPECT_RAISES(db.SetComments("x"), EFileError, refused);
    EXPECT_EQ(table.RecordCount(), 1) << "a refused append is not counted";
    EXPECT_EQ(ReadFileBytes(file), before);
}

TEST_F(Platform, FileTheUserMayNotWriteOpensReadOnly)
{
    const std::string file = MakeDatabase("locked.zmb", {"T"});
    const std::string writable = MakeDatabase("open.zmb", {"T"});
    // Mode 0444 stops ordinary users from writing. If IsFileReadOnly still reports the file
    // writable, the user is taken as root.
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    std::string readOnly = file;
    std::string mountPoint;
    if (!IsFileReadOnly(file)) {
        // Root may write any file: a read-only bind mount of the file makes it read-only for root too.
        mountPoint = FTemp.Path() + "/ro.zmb";
        // A bind mount of a file needs an existing file at the target, so a one-byte file is
        // created there first.
        std::ofstream(mountPoint).put('\0');
        // A plain bind ignores MS_RDONLY, so a second remount call is what makes the mount
        // read-only.
        if (mount(file.c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            GTEST_SKIP() << "this user may write any file (root) and may not mount, so nothing is read-only here";
        readOnly = mountPoint;
    }
    {
        TNorkDatabase db;
        ASSERT_FALSE(db.ReadOnly());
        ASSERT_TRUE(db.Open(readOnly, ""));
        EXPECT_TRUE(db.ReadOnly()) << "the file's read-only state carries over to the database";
        db.Close();
        // The next file opens by what was asked for, not by the file before it.
        ASSERT_TRUE(db.Open(writable, ""));
        EXPECT_FALSE(db.ReadOnly());
    }
    // The mount is detached lazily, so the mount point can then go away with the temporary folder.
    if (!mountPoint.empty())
        umount2(mountPoint.c_str(), MNT_DETACH);
}

TEST_F(Platform, FileNamesBecomeFullPaths)
{
    TNorkDatabase db;
    // The name is resolved against the working directory without touching the disk: "some/dir/.."
    // becomes "some", and the file need not exist.
    db.SetFileName("some/dir/../box.zmb");
    EXPECT_EQ(db.FileName(), (std::filesystem::current_path() / "some/box.zmb").string());

    const std::string file = MakeDatabase("full.zmb");
    const std::string cwd = std::filesystem::current_path().string();
    // The relative name resolves inside the temporary folder. The old directory is restored before
    // any assert, so a failed open cannot leave later tests in the wrong directory.
    ASSERT_EQ(chdir(FTemp.Path().c_str()), 0);
    const bool opened = db.Open("./sub/../full.zmb", "");
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    ASSERT_TRUE(opened);
    // The stored name must equal the canonical path, so links in the temporary folder's own path
    // are resolved too.
    EXPECT_EQ(db.FileName(), std::filesystem::canonical(file).string());
}

} // namespace
