// The backup copies: the rotation, the folders made for them, and when writing the newest one
// fails: the older copies must survive.
#include "services/BoxBackup.h"

#include "FaultyFileSystem.h"
#include "platform/Exception.h"
#include "services/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace fs = std::filesystem;

namespace {

class BoxBackupTest : public ::testing::Test {
protected:
    BoxBackupTest()
    {
        // Each old copy holds distinct text, so a rotation shows which copy went where.
        WriteAll(FBox, std::string(3 << 20, 'n')); // several copy blocks
        WriteAll(FNames.F1, "copy 1");
        WriteAll(FNames.F2, "copy 2");
        WriteAll(FNames.F3, "copy 3");
    }

    std::vector<std::string> FolderFiles() const
    {
        // Listing every file, sorted, also catches leftover temporary files.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(FDir / "Backup"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The names of the three copies in the folder, as FolderFiles lists them.
    std::vector<std::string> CopyNames(int Count) const
    {
        const std::vector<std::string> all = {Name(FNames.F1), Name(FNames.F2), Name(FNames.F3)};
        return std::vector<std::string>(all.begin(), all.begin() + Count);
    }
    static std::string Name(const std::string& Path) { return fs::path(Path).filename().string(); }

    TTempDir FDir;
    std::string FBox = FDir / "box.zmb";
    // The comma operator makes the Backup folder before the path is used; FNames, declared later,
    // needs both FBox and this.
    std::string FFolder = (fs::create_directory(FDir / "Backup"), FDir / "Backup/");
    TBackupFileNames FNames = BackupFileNames(FBox, FFolder);
};

TEST_F(BoxBackupTest, EachBoxHasCopiesOfItsOwnFoundByItsName)
{
    fs::create_directory(FDir / "a");
    fs::create_directory(FDir / "b");
    const std::string a = FDir / "a/main.zmb", b = FDir / "b/main.zmb";
    // Boxes with the same file name in different folders get different copies, though both copy
    // names start with "main.zmb.".
    const TBackupFileNames na = BackupFileNames(a, FFolder), nb = BackupFileNames(b, FFolder);
    EXPECT_NE(na.F1, nb.F1);
    for (const std::string& n : {na.F1, na.F2, na.F3, nb.F1})
        EXPECT_EQ(Name(n).rfind("main.zmb.", 0), 0u) << n;
    // The path is normalised first, so "a/../a" names the same box.
    EXPECT_EQ(BackupFileNames(FDir / "a/../a/main.zmb", FFolder).F1, na.F1) << "one box, one set of copies";

    WriteAll(b, "b, first");
    ASSERT_TRUE(BackupBoxFile(b, FFolder));
    // Four backups keep three copies: F1 holds change 4, F2 change 3, F3 change 2, and change 1 is
    // dropped.
    for (int i = 1; i <= 4; ++i) {
        WriteAll(a, "a, change " + std::to_string(i));
        ASSERT_TRUE(BackupBoxFile(a, FFolder));
    }
    EXPECT_EQ(ReadAll(na.F1), "a, change 4");
    EXPECT_EQ(ReadAll(na.F3), "a, change 2");
    EXPECT_EQ(ReadAll(nb.F1), "b, first") << "the other box's copies are untouched";
}

TEST_F(BoxBackupTest, AnUnchangedBoxIsNotCopiedAgain)
{
    ASSERT_TRUE(BackupBoxFile(FBox, FFolder));
    // A second call with the same bytes returns false and rotates nothing, so F2 still holds "copy
    // 1" from the first call.
    EXPECT_FALSE(BackupBoxFile(FBox, FFolder));
    EXPECT_EQ(ReadAll(FNames.F2), "copy 1") << "no second copy of the same bytes";
    EXPECT_EQ(ReadAll(FNames.F3), "copy 2");
    // A change anywhere, also only in length, makes a new copy.
    for (const std::string& changed : {std::string(3 << 20, 'n') + "x", std::string(3 << 20, 'n').replace(1 << 20, 1, "m")}) {
        WriteAll(FBox, changed);
        EXPECT_TRUE(BackupBoxFile(FBox, FFolder));
        EXPECT_EQ(ReadAll(FNames.F1), changed);
    }
    // Still exactly three files after the changed copies.
    EXPECT_EQ(FolderFiles(), CopyNames(3));
}

TEST_F(BoxBackupTest, TheFolderIsMadeForTheUserOnly)
{
    const std::string folder = FDir / "deep/er/Backup/";
    ASSERT_TRUE(BackupBoxFile(FBox, folder));
    // Each folder made for the copies has the mode 0700.
    for (const char* made : {"deep", "deep/er", "deep/er/Backup"})
        EXPECT_EQ(fs::status(FDir / made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
}

TEST_F(BoxBackupTest, AWholeCopyRotatesTheOthers)
{
    BackupBoxFile(FBox, FFolder);
    EXPECT_EQ(ReadAll(FNames.F1), ReadAll(FBox));
    EXPECT_EQ(ReadAll(FNames.F2), "copy 1");
    EXPECT_EQ(ReadAll(FNames.F3), "copy 2");
    // A copy is readable and writable by its owner only.
    EXPECT_EQ(fs::status(FNames.F1).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(FolderFiles(), CopyNames(3));
}

TEST_F(BoxBackupTest, FoldersItMakesAreTheUsersOnlyAndOthersStayAsTheyAre)
{
    fs::create_directory(FDir / "shared");
    // An existing folder with the mode 0755 must keep that mode after folders are made inside it.
    fs::permissions(FDir / "shared", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
    const std::string folder = FDir / "shared/Zembrix/Backup/";
    BackupBoxFile(FBox, folder);
    EXPECT_EQ(ReadAll(BackupFileNames(FBox, folder).F1), ReadAll(FBox));
    for (const char* made : {"shared/Zembrix", "shared/Zembrix/Backup"})
        EXPECT_EQ(fs::status(FDir / made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
    EXPECT_EQ(fs::status(FDir / "shared").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                  fs::perms::others_exec);
    // A folder that cannot be made is named in the error.
    WriteAll(FDir / "file", "");
    try {
        // A folder cannot be made under a regular file; the error must quote its path.
        BackupBoxFile(FBox, FDir / "file/Backup/");
        ADD_FAILURE() << "no error";
    } catch (const EFileError& e) {
        EXPECT_NE(std::string(e.what()).find("Cannot create folder \"" + FDir / "file/Backup/\""), std::string::npos)
            << e.what();
    }
}

TEST_F(BoxBackupTest, ACopyThatCannotBeWrittenLeavesTheCopiesAsTheyWere)
{
    struct TCase {
        const char* Name;
        int FailWrite;
        TFaultKind Kind;
        int FailSync;
    };
    // FailWrite picks the write that fails, counted from 1, as the case names tie it to a block;
    // the last case fails the sync instead.
    for (const TCase& c : {TCase{"disk full at the start", 1, fkNoSpace, 0},
                           TCase{"disk full in the second block", 2, fkShortWrite, 0},
                           TCase{"I/O error in the last block", 3, fkIoError, 0},
                           TCase{"the copy does not reach the device", 0, fkNone, 1}}) {
        SCOPED_TRACE(c.Name);
        TFaultyFileSystem faulty;
        faulty.FailWrite = c.FailWrite;
        faulty.WriteFault = c.Kind;
        faulty.FailSync = c.FailSync;
        {
            // The faulty file system serves only this call; the checks below read the real files.
            TScopedFileSystem scope(faulty);
            EXPECT_THROW(BackupBoxFile(FBox, FFolder), EFileError);
        }
        // Fired proves the fault was hit, so the copies survived a real failure and not a path
        // that skipped it.
        EXPECT_TRUE(faulty.Fired);
        EXPECT_EQ(ReadAll(FNames.F1), "copy 1");
        EXPECT_EQ(ReadAll(FNames.F2), "copy 2");
        EXPECT_EQ(ReadAll(FNames.F3), "copy 3");
        // No partial copy or extra file stays behind.
        EXPECT_EQ(FolderFiles(), CopyNames(3));
    }
}

TEST_F(BoxBackupTest, ACopyThatCannotTakeItsNamePutsTheNewerCopiesBack)
{
    TFaultyFileSystem faulty;
    // The first rename fails after the oldest copy is gone: F1 and F2 are put back, and no third
    // file remains.
    faulty.FailRename = 1;
    {
        TScopedFileSystem scope(faulty);
        EXPECT_THROW(BackupBoxFile(FBox, FFolder), EFileError);
    }
    EXPECT_EQ(ReadAll(FNames.F1), "copy 1");
    EXPECT_EQ(ReadAll(FNames.F2), "copy 2");
    EXPECT_EQ(FolderFiles(), CopyNames(2));
}

} // namespace
