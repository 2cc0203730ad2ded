#include "storage/NorkLeftovers.h"

#include <cstring>
#include <memory>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Removes one leftover while holding it exclusively, and only when the name still refers to
// the file that was checked.
// Whether the file at Fd holds nothing or the start of the container's magic, as a rebuild's new
// file does from its creation on.
bool LooksLikeRebuildFile(int Fd, const struct stat& St)
{
    static const char kMagic[5] = {'N', 'O', 'R', 'K', '\0'};
    char head[sizeof(kMagic)] = {};
    const ssize_t want = St.st_size < off_t(sizeof(kMagic)) ? ssize_t(St.st_size) : ssize_t(sizeof(kMagic));
    return ::pread(Fd, head, std::size_t(want), 0) == want && std::memcmp(head, kMagic, std::size_t(want)) == 0;
}

bool RemoveIfLeftover(const std::string& Path)
{
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held {};
    struct stat named {};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        LooksLikeRebuildFile(fd, held) && ::lstat(Path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino)
        removed = ::unlink(Path.c_str()) == 0;
    ::close(fd);
    return removed;
}

} // namespace

bool IsNorkTempName(std::string_view Name) noexcept
{
    const std::string_view prefix = kNorkTempPrefix;
    if (Name.size() != prefix.size() + 6 || Name.substr(0, prefix.size()) != prefix)
        return false;
    for (const char c : Name.substr(prefix.size()))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

int RemoveLeftoverFiles(const std::string& Folder)
{
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Folder.c_str()), ::closedir);
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(dir.get()))
        if (IsNorkTempName(e->d_name) && RemoveIfLeftover(Folder + "/" + e->d_name))
            ++removed;
    return removed;
}
