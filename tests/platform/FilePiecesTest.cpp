// A file read in pieces refuses a file that is no longer the one marked: changed before reading
// begins, or while it is read.
#include "platform/FilePieces.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

void WriteFile(const std::string& Path, const std::string& Content)
{
    // Truncates and writes in binary, so a call replaces any earlier content; the cases also use
    // it to change the marked file.
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Content;
}

// The process id keeps runs from sharing files, and Name is joined straight onto it, e.g.
// "/tmp/zmb-pieces-1234a".
std::string TempPath(const char* Name)
{
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir != nullptr ? dir : "/tmp") + "/zmb-pieces-" + std::to_string(::getpid()) + Name;
}

TEST(FilePieces, ReadsTheMarkedFileAndRefusesOneThatChanged)
{
    const std::string path = TempPath("a");
    const std::string other = TempPath("b");
    // 100000 bytes take 25 reads of 4096 (24 full, then 1696), so a change can land between
    // pieces.
    const std::string content(100000, 'c');
    struct TCase {
        const char* Name;
        std::function<void()> Before; // after the mark, before the reading
        std::function<void()> During; // after the first piece
        bool Refused;
    };
    // The "replaced before" case keeps the same size and bytes under the same path, so its refusal
    // cannot come from size alone.
    const TCase cases[] = {
        {"unchanged", {}, {}, false},
        {"grown before", [&] { WriteFile(path, content + "more"); }, {}, true},
        {"replaced before", [&] { WriteFile(other, content); std::rename(other.c_str(), path.c_str()); }, {}, true},
        {"cut while read", {}, [&] { WriteFile(path, content.substr(0, 50000)); }, true},
        {"grown while read", {}, [&] { std::ofstream(path, std::ios::binary | std::ios::app) << "tail"; }, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteFile(path, content);
        const TFileMark mark = TFilePieces::MarkOf(path);
        EXPECT_EQ(mark.Size, int64_t(content.size()));
        if (c.Before)
            c.Before();
        std::string read;
        try {
            TFilePieces pieces(path, &mark);
            std::vector<uint8_t> room(4096);
            for (int64_t n; (n = pieces.Read(room.data(), int64_t(room.size()))) > 0;) {
                read.append(room.begin(), room.begin() + n);
                // Only after the first piece does read hold exactly 4096 bytes, so During runs
                // once.
                if (c.During && read.size() == room.size())
                    c.During();
            }
            // Finish sits inside the try: a case expected to be refused that gets through it fails
            // with "read whole".
            pieces.Finish();
            EXPECT_FALSE(c.Refused) << "read whole";
            EXPECT_EQ(read, content);
        } catch (const EFilePieces& e) {
            EXPECT_TRUE(c.Refused) << e.what();
            // A refusal must be reported as a change, not as a read failure.
            EXPECT_EQ(e.Fault, fpChanged);
        }
    }
    std::remove(path.c_str());
    std::remove(other.c_str());
}

TEST(FilePieces, AFileThatCannotBeReadIsNamed)
{
    try {
        TFilePieces pieces(TempPath("missing"));
        ADD_FAILURE() << "opened";
    } catch (const EFilePieces& e) {
        EXPECT_EQ(e.Fault, fpCannotRead);
        // The message is the path, then the reason, then the system's error text.
        EXPECT_EQ(std::string(e.what()), TempPath("missing") + ": cannot read the file: No such file or directory");
    }
    const char* dir = std::getenv("TMPDIR");
    // A folder cannot be read as a file either.
    EXPECT_THROW(TFilePieces(dir != nullptr ? dir : "/tmp"), EFilePieces);
}

} // namespace
