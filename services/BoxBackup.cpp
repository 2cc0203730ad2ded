#include "services/BoxBackup.h"

#include "platform/Exception.h"
#include "platform/FileReplacement.h"
#include "platform/FileSystem.h"
#include "services/PathUtils.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int64_t kMegabyte = 1024 * 1024;
constexpr std::size_t kCopyBlock = 1 << 20;

[[noreturn]] void Fail(const std::string& What, const std::string& FileName, int Err)
{
    throw EFileError("Cannot " + What + " \"" + FileName + "\". " + std::strerror(Err));
}

// Reads the box for the copy, or the newest copy to compare with. The box stays held by this
// program, which reads it without a lock of its own.
class TBoxReader {
public:
    explicit TBoxReader(const std::string& FileName) : FFileName(FileName)
    {
        FHandle = FileSystem().Open(FileName.c_str(), O_RDONLY | O_CLOEXEC, 0);
        if (FHandle < 0)
            Fail("read file", FileName, errno);
    }
    ~TBoxReader() { FileSystem().Close(FHandle); }

    // The reader of FileName, or null when it cannot be opened.
    static std::unique_ptr<TBoxReader> OpenIfThere(const std::string& FileName)
    {
        try {
            return std::make_unique<TBoxReader>(FileName);
        } catch (const EFileError&) {
            return nullptr;
        }
    }
    TBoxReader(const TBoxReader&) = delete;
    TBoxReader& operator=(const TBoxReader&) = delete;

    // The next bytes into Buffer: how many, 0 at the end.
    std::size_t Read(std::vector<char>& Buffer)
    {
        for (;;) {
            const ssize_t got = FileSystem().Read(FHandle, Buffer.data(), Buffer.size(), FOffset);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                Fail("read file", FFileName, errno);
            FOffset += got;
            return static_cast<std::size_t>(got);
        }
    }

private:
    std::string FFileName;
    int FHandle = -1;
    int64_t FOffset = 0;
};

// Eight hexadecimal digits of the box's full path (32-bit FNV-1a): stable on every system and
// version, which a library's hash need not be.
std::string PathTag(const std::string& FullPath)
{
    uint32_t h = 2166136261u;
    for (const unsigned char c : FullPath) {
        h ^= c;
        h *= 16777619u;
    }
    char tag[9];
    std::snprintf(tag, sizeof(tag), "%08x", h);
    return tag;
}

// Creates Folder and its missing parents, each readable by the user only: backups hold the
// whole box.
void CreateFolders(const std::string& Folder)
{
    const fs::path path = fs::path(Folder).lexically_normal();
    fs::path at;
    for (const fs::path& part : path) {
        at /= part;
        if (part.empty() || at == at.root_path())
            continue;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
            Fail("create folder", Folder, errno);
    }
    std::error_code ec;
    if (!fs::is_directory(Folder, ec))
        Fail("create folder", Folder, ENOTDIR);
}

// Reads the box into the copy while comparing it with the newest copy; answers whether the two
// hold the same bytes.
bool CopyComparing(const std::string& BoxFile, TFileReplacement& Copy, TBoxReader* Newest)
{
    TBoxReader box(BoxFile);
    std::vector<char> buffer(kCopyBlock);
    std::vector<char> old(Newest ? kCopyBlock : 0);
    bool same = Newest != nullptr;
    while (const std::size_t got = box.Read(buffer)) {
        Copy.Write(buffer.data(), static_cast<int64_t>(got));
        if (same) {
            old.resize(got);
            same = Newest->Read(old) == got && std::memcmp(old.data(), buffer.data(), got) == 0;
        }
    }
    if (same) {
        old.resize(1);
        same = Newest->Read(old) == 0;
    }
    return same;
}

} // namespace

TBackupFileNames BackupFileNames(const std::string& BoxFile, const std::string& Folder)
{
    const std::string full = GetFullPath(BoxFile);
    const std::string base = Folder + fs::path(full).filename().string() + "." + PathTag(full) + ".bak";
    return TBackupFileNames{base + "1", base + "2", base + "3"};
}

bool BackupWanted(int64_t Size, int32_t MaxBackupSize)
{
    return Size < int64_t{MaxBackupSize} * kMegabyte;
}

bool BackupBoxFile(const std::string& BoxFile, const std::string& Folder)
{
    CreateFolders(Folder);
    const TBackupFileNames names = BackupFileNames(BoxFile, Folder);

    // The new copy is whole and on the device before the older ones move, so a copy that fails
    // leaves the three copies as they were.
    TReplaceOptions options;
    options.NewMode = 0600;
    options.KeepMode = false;
    TFileReplacement copy(names.F1, options);
    // An unchanged box would only push an older state out of the rotation.
    if (CopyComparing(BoxFile, copy, TBoxReader::OpenIfThere(names.F1).get()))
        return false;
    copy.Flush();

    std::error_code ec;
    const bool rotated = fs::exists(names.F1, ec);
    if (rotated) {
        fs::remove(names.F3, ec);
        fs::rename(names.F2, names.F3, ec);
        fs::rename(names.F1, names.F2, ec);
    }
    try {
        copy.Commit();
    } catch (...) {
        // The older copies go back to their places; only the oldest is lost.
        if (rotated) {
            fs::rename(names.F2, names.F1, ec);
            fs::rename(names.F3, names.F2, ec);
        }
        throw;
    }
    return true;
}
