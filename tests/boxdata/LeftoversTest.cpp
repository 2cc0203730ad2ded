// A rebuild killed before its rename leaves its new file beside the box; opening the box
// removes it, and nothing else.
#include "BoxFixture.h"
#include "platform/FileSystem.h"
#include "storage/NorkLeftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TLeftoversTest = TBoxFixture;

// A file system under which the process dies at the first sync, as under a kill; with
// NoUnnamed it also has no unnamed files, as some file systems do not.
class TDieOnSync : public TFileSystem {
public:
    explicit TDieOnSync(bool NoUnnamed) : FNoUnnamed(NoUnnamed) {}
    int Open(const char* Path, int Flags, mode_t Mode) override
    {
        if (FNoUnnamed && (Flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return TFileSystem::Open(Path, Flags, Mode);
    }
    int Sync(int) override { ::_exit(7); }

private:
    bool FNoUnnamed;
};

std::vector<std::string> Names(const std::string& Folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(Folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Kills a compaction of the box with its new file complete, just before the rename.
void KillACompaction(const std::string& File, bool NoUnnamed)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        TDbFileMgr box;
        box.OpenDatabase(File, "secret");
        static TDieOnSync dying(NoUnnamed);
        SetFileSystem(&dying);
        box.Compact();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

TEST_F(TLeftoversTest, AKilledRebuildLeavesNothingWhereTheFileSystemHasUnnamedFiles)
{
    FMgr.CloseDatabase();
    KillACompaction(FFile, false);
    EXPECT_EQ(Names(FDir), std::vector<std::string>{"box.zmb"});
}

TEST_F(TLeftoversTest, OpeningABoxRemovesTheNamedFileOfAKilledRebuildAndNothingElse)
{
    FMgr.CloseDatabase();
    KillACompaction(FFile, true);
    std::vector<std::string> names = Names(FDir);
    ASSERT_EQ(names.size(), 2u);
    ASSERT_TRUE(IsNorkTempName(names[0])) << names[0];

    // What must stay: a rebuild's file still being written (held), files whose names only start
    // like a rebuild's (a user's archive with the container's header among them), a rebuild name
    // over other content, and a container under another name. An empty file under a rebuild
    // name (killed before the header was written) goes.
    const std::vector<char> box = ReadFile(FFile);
    const auto write = [&](const std::string& Name, const std::vector<char>& Data) {
        std::ofstream(Path(Name), std::ios::binary).write(Data.data(), std::streamsize(Data.size()));
    };
    write("NORKheld01", box);
    const int holder = ::open(Path("NORKheld01").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_SH), 0);
    write("NORK-archive.zmb", box);
    write("NORKarchive", box);
    write("NORKabc12.zmb", box);
    write("NORKnotes1", {'m', 'y', ' ', 'n', 'o', 't', 'e', 's'});
    write("copy.zmb", box);
    write("NORKempty0", {});
    write("NORKhalf00", {'N', 'O', 'R'});

    FMgr.OpenDatabase(FFile, "secret");
    names = Names(FDir);
    EXPECT_EQ(names, (std::vector<std::string>{"NORK-archive.zmb", "NORKabc12.zmb", "NORKarchive", "NORKheld01",
                                               "NORKnotes1", "box.zmb", "copy.zmb"}));
    ::close(holder);
}

TEST(NorkTempNames, OnlyThePrefixAndSixLettersOrDigits)
{
    EXPECT_TRUE(IsNorkTempName("NORKab12CD"));
    for (const char* name : {"NORK", "NORKab12C", "NORKab12CDE", "NORK-b12CD", "NORKab12C.", "nork" "ab12CD",
                             "XNORKab12C", "NORKab12C\xe4"})
        EXPECT_FALSE(IsNorkTempName(name)) << name;
}

} // namespace
