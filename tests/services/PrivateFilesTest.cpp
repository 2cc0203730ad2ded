/*
 * Checks the private-file services inside a throwaway folder that the fixture sets as TMPDIR. It
 * covers the per-user temporary folder and its refusal of loose modes or planted links, and
 * private writes that recreate a file with mode 0600. It also covers wiping before deletion, a set
 * of copies that deletes what it still holds, whole-file reads that empty the stream on failure,
 * and plain writes that keep an existing file's mode.
 */
#include "services/PrivateFiles.h"

#include "platform/Exception.h"
#include "dataproc/MemoryStream.h"
#include "services/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Uses lstat, so a symbolic link reports its own mode rather than its target's. The mask keeps the
// permission bits plus setuid, setgid and sticky. If lstat fails, the zeroed struct yields 0 after
// the failure is recorded.
mode_t ModeOf(const std::string& Path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(Path.c_str(), &st), 0) << Path;
    return st.st_mode & 07777;
}

class PrivateFilesTest : public ::testing::Test {
protected:
    TTempDir FDir;
    // Members are constructed in declaration order, so FDir exists before this initializer reads
    // its path. That path becomes TMPDIR for PrivateTempFolder.
    TScopedEnv FTmp{"TMPDIR", FDir.Path().string()};
};

TEST_F(PrivateFilesTest, TheTemporaryFolderIsPrivateAndAForeignOneIsRefused)
{
    const std::string folder = PrivateTempFolder();
    // The folder name ends in the effective user id, and the result carries a trailing slash. The
    // substr calls below strip that slash before using it as a filesystem path.
    EXPECT_EQ(folder, FDir / ("zembrix-open-" + std::to_string(::geteuid())) + "/");
    EXPECT_EQ(ModeOf(folder), 0700u);
    // Made too open by someone: refused, not used.
    ::chmod(folder.c_str(), 0777);
    // A folder with group or other access is neither reused nor repaired; the call throws.
    EXPECT_THROW(PrivateTempFolder(), EFileError);
    // Removes the loose folder so that a symlink can take its exact name.
    std::filesystem::remove(folder.substr(0, folder.size() - 1));
    // A link planted in its place is not followed.
    std::filesystem::create_directory(FDir / "elsewhere");
    std::filesystem::create_directory_symlink(FDir / "elsewhere", folder.substr(0, folder.size() - 1));
    // Even though the link points at a real directory inside FDir, the call throws rather than
    // following it.
    EXPECT_THROW(PrivateTempFolder(), EFileError);
}

TEST_F(PrivateFilesTest, PrivateCopiesAreMadeAnewWithMode0600AndWipedBeforeDeletion)
{
    const std::string file = FDir / "copy.txt";
    WriteAll(file, "old and longer content");
    ::chmod(file.c_str(), 0644);
    // The true flag takes the private path. The 22-byte old content leaves no tail after the 3 new
    // bytes, and the 0644 mode is not kept, so the file is made anew rather than truncated.
    WriteFileContent(file, "new", 3, true);
    EXPECT_EQ(ReadAll(file), "new");
    EXPECT_EQ(ModeOf(file), 0600u);

    // The content is overwritten before the name goes: a second link to the file shows zeros.
    const std::string other = FDir / "other-link";
    // A hard link shares the inode, so its content can still be read after the first name is
    // unlinked.
    ASSERT_EQ(::link(file.c_str(), other.c_str()), 0);
    EXPECT_TRUE(WipeAndDeleteFile(file));
    EXPECT_FALSE(std::filesystem::exists(file));
    // Three zero bytes show the wipe overwrote the file's whole length in place before the unlink.
    EXPECT_EQ(ReadAll(other), std::string(3, '\0'));
    // With the name already gone, the call reports false instead of throwing.
    EXPECT_FALSE(WipeAndDeleteFile(file));

    // A link in the copy's place is replaced, not followed.
    const std::string target = FDir / "target";
    WriteAll(target, "keep");
    std::filesystem::create_symlink(target, file);
    WriteFileContent(file, "x", 1, true);
    // The link's target is untouched, and the name now holds a regular file with the new byte.
    EXPECT_EQ(ReadAll(target), "keep");
    EXPECT_EQ(ReadAll(file), "x");
}

TEST_F(PrivateFilesTest, CopiesHandedOutGoOneByOneAllAtOnceOrWithTheirSet)
{
    const std::string a = FDir / "a", b = FDir / "b", c = FDir / "c", kept = FDir / "kept";
    for (const std::string& f : {a, b, c, kept})
        WriteAll(f, "secret");
    {
        // Scoped to this block so that its destructor runs at the closing brace, which the checks
        // after it rely on.
        TPrivateCopies copies;
        copies.Add(a);
        copies.Add(b);
        copies.Add(a);
        // Adding the same path twice counts it once.
        EXPECT_EQ(copies.Count(), 2u);
        copies.Remove(kept); // not one of them: left alone
        EXPECT_TRUE(std::filesystem::exists(kept));
        // Removing a member deletes the file itself, not only the entry.
        copies.Remove(a);
        EXPECT_FALSE(std::filesystem::exists(a));
        EXPECT_TRUE(std::filesystem::exists(b));
        copies.Add(c);
        copies.RemoveAll();
        EXPECT_EQ(copies.Count(), 0u);
        EXPECT_FALSE(std::filesystem::exists(b));
        EXPECT_FALSE(std::filesystem::exists(c));
        // a was deleted above, so it is written again before the set takes it.
        WriteAll(a, "again");
        copies.Add(a);
    }
    EXPECT_FALSE(std::filesystem::exists(a)) << "the set's end removes what it still holds";
    // kept was never added, so the destructor leaves it.
    EXPECT_TRUE(std::filesystem::exists(kept));
}

TEST_F(PrivateFilesTest, ReadingTakesTheWholeFileOrRaisesWithTheReason)
{
    TMemoryStream data;
    const std::string file = FDir / "in.bin";
    WriteAll(file, std::string("a\0b", 3));
    ReadFileContent(file, data);
    // The embedded NUL is read like any other byte; exactly three bytes are compared.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.Memory()), 3), std::string("a\0b", 3));
    EXPECT_EQ(data.Size(), 3);

    WriteAll(file, "");
    // An empty file leaves the stream empty, so the three earlier bytes are replaced, not appended
    // to.
    ReadFileContent(file, data);
    EXPECT_EQ(data.Size(), 0);

    for (const std::string& bad : {FDir / "missing", FDir.Path().string()}) {
        // Puts a byte in first, so the size check after the throw shows that the stream was
        // emptied on failure.
        data.Write("x", 1);
        try {
            ReadFileContent(bad, data);
            ADD_FAILURE() << bad;
        } catch (const EFileError& e) {
            // rfind at position 0 is a starts-with test: the message begins with fixed text and
            // the quoted path, then a colon and the reason.
            EXPECT_EQ(std::string(e.what()).rfind("无法读取文件“" + bad + "”：", 0), 0u) << e.what();
        }
        EXPECT_EQ(data.Size(), 0);
    }
}

TEST_F(PrivateFilesTest, PlainWritesReplaceTheContentAndKeepTheModeNewFilesAreTheUsersOnly)
{
    const std::string file = FDir / "saved.txt";
    WriteAll(file, "previous, longer");
    ::chmod(file.c_str(), 0640);
    // A plain write (false) replaces all content, here with nothing, and keeps the existing 0640
    // mode.
    WriteFileContent(file, "", 0, false);
    EXPECT_EQ(ReadAll(file), "");
    EXPECT_EQ(ModeOf(file), 0640u);
    WriteFileContent(FDir / "new.txt", "y", 1, false);
    // A file that a plain write creates gets 0600.
    EXPECT_EQ(ModeOf(FDir / "new.txt"), 0600u);
    // A missing parent folder is not created; the write throws.
    EXPECT_THROW(WriteFileContent(FDir / "no/such/folder", "x", 1, false), EFileError);
}

} // namespace
