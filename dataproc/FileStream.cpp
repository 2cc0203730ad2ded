/*
 * Wraps a descriptor as a TStream. The constructor picks open flags from the mode, refuses
 * directories, takes a non-blocking flock and only then truncates a created file. Read and Write
 * loop over FileSystem calls that take FPosition as the offset, retrying on EINTR. Under an
 * exclusive hold the size is cached in FKnownSize: Write extends it, while SetSize,
 * HoldExclusively and failed writes reset it to -1.
 */
#include "dataproc/FileStream.h"

#include "platform/Exception.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A refused non-blocking flock reports EWOULDBLOCK, so that case gets a text naming another
// process; every other code gets the system's strerror text.
std::string Reason(int err)
{
    if (err == EWOULDBLOCK)
        return "The file is in use by another process.";
    return std::strerror(err);
}

} // namespace

TFileStream::TFileStream(const std::string& FileName, TFileMode Mode, TShareMode Share)
    : FFileName(FileName)
{
    // O_CLOEXEC keeps the descriptor, and with it the flock, out of programs started through exec.
    int flags = O_CLOEXEC;
    switch (Mode) {
    case fmOpenRead: flags |= O_RDONLY; break;
    case fmOpenReadWrite: flags |= O_RDWR; break;
    // No O_TRUNC here: truncation waits until the lock is held.
    case fmCreate: flags |= O_RDWR | O_CREAT; break;
    }
    const char* what = Mode == fmCreate ? "create" : "open";
    // The 0600 mode matters only when O_CREAT makes a new file.
    FHandle = FileSystem().Open(FileName.c_str(), flags, 0600);
    if (FHandle < 0)
        Fail(what, errno);
    struct stat st {};
    // A failing fstat is not an error here; only a directory is refused.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        FileSystem().Close(FHandle);
        FHandle = -1;
        Fail(what, EISDIR);
    }
    // The lock comes before any truncation, so a file another process holds is never cut.
    const int lock = (Share == shExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    if (::flock(FHandle, lock) != 0) {
        // errno is saved first because Close may change it.
        const int err = errno;
        FileSystem().Close(FHandle);
        FHandle = -1;
        Fail(what, err);
    }
    if (Mode == fmCreate && FileSystem().Truncate(FHandle, 0) != 0) {
        const int err = errno;
        FileSystem().Close(FHandle);
        FHandle = -1;
        Fail(what, err);
    }
    FWritable = Mode != fmOpenRead;
    // FKnownSize stays -1 until GetSize first asks the system.
    FSizeTracked = Share == shExclusive;
}

TFileStream::~TFileStream()
{
    if (FHandle >= 0)
        FileSystem().Close(FHandle); // closing the descriptor releases the flock
}

void TFileStream::Fail(const char* what, int err) const
{
    // For example, Fail("create", EWOULDBLOCK) on a.dat raises: Cannot create file "a.dat". The
    // file is in use by another process.
    throw EFileError(std::string("Cannot ") + what + " file \"" + FFileName + "\". " + Reason(err));
}

void TFileStream::HoldExclusively()
{
    if (::flock(FHandle, LOCK_EX | LOCK_NB) != 0)
        Fail("open", errno);
    FSizeTracked = true;
    // Others may have resized the file while the hold was shared, so the next GetSize asks the
    // system again.
    FKnownSize = -1;
}

int64_t TFileStream::Read(void* Buffer, int64_t Count)
{
    int64_t done = 0;
    auto* out = static_cast<char*>(Buffer);
    while (done < Count) {
        const ssize_t n = FileSystem().Read(FHandle, out + done, static_cast<size_t>(Count - done), FPosition);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EFileError("Cannot read file \"" + FFileName + "\". " + Reason(errno));
        }
        // Zero means end of file, so fewer than Count bytes come back.
        if (n == 0)
            break;
        done += n;
        FPosition += n;
    }
    return done;
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count)
{
    if (!FWritable)
        return 0; // a read-only handle transfers nothing, as the layers above expect
    int64_t done = 0;
    const auto* in = static_cast<const char*>(Buffer);
    while (done < Count) {
        const ssize_t n = FileSystem().Write(FHandle, in + done, static_cast<size_t>(Count - done), FPosition);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            FKnownSize = -1; // part of the write may have landed
            throw EFileError("Cannot write file \"" + FFileName + "\". " + Reason(err));
        }
        done += n;
        FPosition += n;
        // Only a known size is extended: with a known size of 100 and position 90, writing 20
        // bytes makes it 110.
        if (FKnownSize >= 0 && FPosition > FKnownSize)
            FKnownSize = FPosition;
    }
    return done;
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = 0;
    if (Origin == soCurrent)
        base = FPosition;
    else if (Origin == soEnd)
        base = GetSize();
    const int64_t pos = base + Offset;
    // Negative results clamp to 0; positions past the end are kept as they are.
    FPosition = pos < 0 ? 0 : pos;
    return FPosition;
}

int64_t TFileStream::GetSize()
{
    if (FKnownSize >= 0)
        return FKnownSize;
    struct stat st {};
    if (::fstat(FHandle, &st) != 0)
        throw EFileError("Cannot read file \"" + FFileName + "\". " + Reason(errno));
    // Only an exclusive hold may cache, since otherwise another process could change the size
    // between calls.
    if (FSizeTracked)
        FKnownSize = st.st_size;
    return st.st_size;
}

void TFileStream::SetSize(int64_t NewSize)
{
    if (!FWritable)
        return;
    // Cleared before truncating so a failed call leaves no stale size; a negative NewSize
    // truncates to 0.
    FKnownSize = -1;
    if (FileSystem().Truncate(FHandle, NewSize < 0 ? 0 : NewSize) != 0)
        throw EFileError("Cannot write file \"" + FFileName + "\". " + Reason(errno));
}

void TFileStream::Flush()
{
    // A read-only handle skips the sync without error.
    if (FWritable && FileSystem().Sync(FHandle) != 0)
        throw EFileError("Cannot write file \"" + FFileName + "\". " + Reason(errno));
}
