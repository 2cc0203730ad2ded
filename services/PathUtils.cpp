/*
 * Small path helpers built on stat: trimming folder names, resolving full paths, sizing files and
 * telling whether two names reach one file.
 */
#include "services/PathUtils.h"

#include "platform/FilePaths.h"

#include <sys/stat.h>

std::string NormalizeFolder(const std::string& Path)
{
    std::size_t b = 0;
    std::size_t e = Path.size();
    // Every byte up to the space (control characters included) is trimmed from both ends: "  /tmp
    // \n" gives "/tmp/", and an empty or blank path gives "" with no slash.
    while (b < e && static_cast<unsigned char>(Path[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(Path[e - 1]) <= ' ')
        --e;
    std::string folder = Path.substr(b, e - b);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

std::string GetFullPath(const std::string& FileName)
{
    return FileName.empty() ? std::string() : FullPath(FileName);
}

std::string GetLongPath(const std::string& Path)
{
    return Path;
}

std::string GetTempFolder()
{
    return NormalizeFolder(TempFolder());
}

int64_t GetFileSizeByName(const std::string& FileName)
{
    struct stat st {};
    // Gives -1 for an empty name, a missing file or a folder; stat follows links, so a link
    // reports its target's size.
    if (FileName.empty() || ::stat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool IsSameFile(const std::string& A, const std::string& B)
{
    if (A.empty() || B.empty())
        return false;
    // Equal full paths settle it; otherwise matching device and inode catch hard links and other
    // spellings. A missing file on either side gives false.
    if (GetFullPath(A) == GetFullPath(B))
        return true;
    struct stat a {};
    struct stat b {};
    return ::stat(A.c_str(), &a) == 0 && ::stat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
