/*
 * Keeps a read-only descriptor on a file and compares it by device and inode with whatever a path
 * names now. Open records whether the file had no links at that moment, so FateOf can tell a
 * deleted file from one that never had a name.
 */
#include "platform/FileAnchor.h"

#include "platform/Exception.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>

namespace {

bool SameFile(const struct stat& A, const struct stat& B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

} // namespace

void TFileAnchor::Open(const std::string& Path)
{
    Close();
    const int fd = FileSystem().Open(Path.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        throw EFileError("Cannot open file \"" + Path + "\". " + std::strerror(errno));
    FHandle = fd;
    struct stat st {};
    // A link count of zero at open time marks a file made without a name; a failed fstat leaves
    // the flag false.
    FBornUnnamed = ::fstat(fd, &st) == 0 && st.st_nlink == 0;
}

void TFileAnchor::Close() noexcept
{
    if (FHandle >= 0)
        FileSystem().Close(FHandle);
    FHandle = -1;
}

void TFileAnchor::Swap(TFileAnchor& Other) noexcept
{
    std::swap(FHandle, Other.FHandle);
    std::swap(FBornUnnamed, Other.FBornUnnamed);
}

TFileFate TFileAnchor::FateOf(const std::string& Path) const noexcept
{
    if (FHandle < 0)
        return ffSame;
    struct stat held {};
    struct stat named {};
    if (::stat(Path.c_str(), &named) != 0)
        return ffGone;
    // A failed fstat on the held descriptor also counts as replaced.
    if (::fstat(FHandle, &held) != 0 || !SameFile(held, named))
        return ffReplaced;
    // Still listed under the path but unlinked: it was deleted between the two looks (unless it
    // never had a name: a new file being written, reached through /proc/self/fd).
    return held.st_nlink == 0 && !FBornUnnamed ? ffGone : ffSame;
}

bool TFileAnchor::Holds(int Fd) const noexcept
{
    struct stat held {};
    struct stat other {};
    return FHandle >= 0 && Fd >= 0 && ::fstat(FHandle, &held) == 0 && ::fstat(Fd, &other) == 0 &&
           SameFile(held, other);
}

std::string TFileAnchor::HandlePath() const
{
    // Meaningful only while open; with nothing anchored it names descriptor -1.
    return "/proc/self/fd/" + std::to_string(FHandle);
}
