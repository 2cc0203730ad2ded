/*
 * Passes each call straight to the matching system call, with offsets and sizes cast to off_t. The
 * file system in use is a pointer that starts at a static system instance; SetFileSystem swaps it,
 * and FileSystem() answers whatever is current, so a test's replacement sees every call made while
 * it is in place.
 */
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

TFileSystem SystemFileSystem;
TFileSystem* Current = &SystemFileSystem;

} // namespace

int TFileSystem::Open(const char* Path, int Flags, mode_t Mode)
{
    return ::open(Path, Flags, Mode);
}

ssize_t TFileSystem::Read(int Fd, void* Buffer, std::size_t Count, int64_t Offset)
{
    return ::pread(Fd, Buffer, Count, static_cast<off_t>(Offset));
}

ssize_t TFileSystem::Write(int Fd, const void* Buffer, std::size_t Count, int64_t Offset)
{
    return ::pwrite(Fd, Buffer, Count, static_cast<off_t>(Offset));
}

int TFileSystem::Truncate(int Fd, int64_t Size)
{
    return ::ftruncate(Fd, static_cast<off_t>(Size));
}

int TFileSystem::Sync(int Fd)
{
    return ::fsync(Fd);
}

int TFileSystem::Rename(const char* From, const char* To, bool NoReplace)
{
    if (!NoReplace)
        return ::rename(From, To);
    // RENAME_NOREPLACE makes the kernel refuse an existing To in one step; EINVAL or ENOSYS means
    // the file system or kernel lacks the flag, and anything else is a real failure.
    if (::renameat2(AT_FDCWD, From, AT_FDCWD, To, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without the flag: a hard link also refuses an existing name.
    if (::link(From, To) != 0)
        return -1;
    ::unlink(From);
    return 0;
}

int TFileSystem::Close(int Fd)
{
    return ::close(Fd);
}

TFileSystem& FileSystem()
{
    return *Current;
}

TFileSystem* SetFileSystem(TFileSystem* Value)
{
    // The default instance is reported as nullptr, so passing the answer back to SetFileSystem
    // restores it.
    TFileSystem* old = Current == &SystemFileSystem ? nullptr : Current;
    Current = Value != nullptr ? Value : &SystemFileSystem;
    return old;
}
