/*
 * POSIX helpers for paths, file existence and temporary files; only CreateTempFile raises, the
 * rest answer from stat, access or the environment.
 */
#include "platform/FilePaths.h"

#include "platform/Exception.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string FullPath(const std::string& Path)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(Path, ec);
    // When no absolute form can be taken, the path is normalised as given, so a relative path may
    // come back.
    if (ec)
        p = Path;
    return p.lexically_normal().string();
}

bool IsFileReadOnly(const std::string& FileName)
{
    // Any refusal by access, such as a missing file or no permission, counts as read-only.
    return ::access(FileName.c_str(), W_OK) != 0;
}

bool FileExists(const std::string& FileName)
{
    struct stat st {};
    // Folders and devices answer false; stat follows links, so a link to a regular file answers
    // true.
    return ::stat(FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string TempFolder()
{
    const char* dir = std::getenv("TMPDIR");
    if (dir != nullptr && *dir != '\0')
        return dir;
    return "/tmp";
}

std::string CreateTempFile(const std::string& Folder, const std::string& Prefix)
{
    std::string pattern = FullPath(Folder) + "/" + Prefix + "XXXXXX";
    // mkstemp rewrites the six X's in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw EFileError("Cannot create file \"" + pattern + "\". " + std::strerror(errno));
    ::close(fd);
    return std::string(name.data());
}

std::string FolderOf(const std::string& Path)
{
    std::filesystem::path parent = std::filesystem::path(Path).parent_path();
    // For example, "a.txt" has an empty parent and gives ".".
    return parent.empty() ? std::string(".") : parent.string();
}
