/*
 * Reads files for attachments and body texts and writes new files, turning each system fault into
 * an ETransferError with the path and strerror text. ReadWholeFile sizes one buffer from fstat and
 * reads to the end. TAttachmentFile opens a TFilePieces when built, hands the box a reading
 * closure through Input, and Finish checks the end; Raise maps piece faults to a code. The buffer
 * overload of WriteNewFile calls the producing overload with a single Write, which ends in
 * TFileReplacement.
 */
#include "transfer/FileData.h"

#include "transfer/TransferError.h"
#include "platform/Exception.h"
#include "platform/FileReplacement.h"
#include "platform/Wipe.h"
#include "platform/FileHandle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Callers that make other calls first save errno into a local, as the read loop does, so the
// reason printed is the failing call's.
std::string Reason(int Err)
{
    return std::strerror(Err);
}

} // namespace

TSecretString ReadWholeFile(const std::string& Path, int64_t MaxBytes)
{
    TFileHandle fd(OpenFileHandle(Path.c_str(), O_RDONLY));
    if (fd.Get() < 0)
        RaiseFileError(tfFileFault, Path, "cannot read the file: " + Reason(errno));
    struct stat st {};
    // fstat on the open descriptor checks the very file that is then read; a directory or device
    // is refused.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        RaiseFileError(tfFileFault, Path, "not a regular file");
    // Checked before any buffer is allocated, so a huge file costs no memory.
    if (st.st_size > MaxBytes)
        RaiseUsage(Path + ": the file is too large (" + std::to_string(st.st_size) + " bytes, at most " +
                   std::to_string(MaxBytes) + ")");
    // Sized once from the file's size, so the bytes are never copied into memory that is freed
    // unwiped; a file that grows while being read is refused rather than reallocated.
    std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd.Get(), data.data() + got, data.size() - got);
        // A read interrupted by a signal is retried; it transferred nothing.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            // Saved before WipeString so the reason reported is the read's.
            const int err = errno;
            WipeString(data);
            RaiseFileError(tfFileFault, Path, "cannot read the file: " + Reason(err));
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
        // The buffer is one byte larger than the measured size, so filling it proves the file
        // grew: a 100-byte file that yields 101 bytes lands here. A file that shrank just stops
        // early at n == 0.
        if (got == data.size()) {
            WipeString(data);
            RaiseUsage(Path + ": the file changed while it was read");
        }
    }
    // Drops the unread tail, including the extra byte.
    data.resize(got);
    return TSecretString(std::move(data));
}

TFilePieces TAttachmentFile::Open(const std::string& Path)
{
    // Static so it can run in the constructor's member initializer. A non-regular file gets its
    // own message; every other fault gives the errno reason, both with code tfFileFault.
    try {
        return TFilePieces(Path);
    } catch (const EFilePieces& e) {
        if (e.Fault == fpNotRegular)
            RaiseFileError(tfFileFault, Path, "not a regular file");
        RaiseFileError(tfFileFault, Path, "cannot read the file: " + Reason(e.Errno));
    }
}

TAttachmentFile::TAttachmentFile(const std::string& Path, int64_t MaxBytes) : FPath(Path), FPieces(Open(Path))
{
    // Size comes from the mark TFilePieces took on opening, so the check runs after the file is
    // open.
    if (Size() > MaxBytes)
        RaiseUsage(Path + ": the file is too large (" + std::to_string(Size()) + " bytes, at most " +
                   std::to_string(MaxBytes) + ")");
}

void TAttachmentFile::Raise(const EFilePieces& Fault) const
{
    // A file that changed while read is a usage error (code 2); every other fault is a file fault
    // with its errno reason.
    if (Fault.Fault == fpChanged)
        RaiseUsage(FPath + ": the file changed while it was read");
    RaiseFileError(tfFileFault, FPath, "cannot read the file: " + Reason(Fault.Errno));
}

TBlobInput TAttachmentFile::Input()
{
    TBlobInput input;
    input.Size = Size();
    // The closure captures this, so the TBlobInput must not outlive the object. Raise never
    // returns, so no value is needed after the catch.
    input.Read = [this](uint8_t* Buffer, int64_t Count) -> int64_t {
        try {
            return FPieces.Read(Buffer, Count);
        } catch (const EFilePieces& e) {
            Raise(e);
        }
    };
    return input;
}

void TAttachmentFile::Finish()
{
    try {
        FPieces.Finish();
    } catch (const EFilePieces& e) {
        Raise(e);
    }
}

std::string BaseName(const std::string& Path)
{
    std::string p = Path;
    // Trailing slashes go first, so "a/b/" gives "b"; a path without a slash is returned whole.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

void WriteNewFile(const std::string& Path, const void* Data, std::size_t Size, bool Overwrite)
{
    WriteNewFile(Path, Overwrite, [&](const std::function<void(const void*, std::size_t)>& Write) { Write(Data, Size); });
}

void WriteNewFile(const std::string& Path, bool Overwrite,
                  const std::function<void(const std::function<void(const void* Data, std::size_t Size)>& Write)>& Produce)
{
    struct stat st {};
    // lstat, so a symbolic link at Path also counts as an existing file.
    if (!Overwrite && ::lstat(Path.c_str(), &st) == 0)
        RaiseFileError(tfUsage, Path, "the file exists (use --force to replace it)");
    TReplaceOptions options;
    // The new file always gets mode 0600; the mode of a replaced file is not kept.
    options.NewMode = 0600;
    options.KeepMode = false;
    options.Overwrite = Overwrite;
    try {
        TFileReplacement file(Path, options); // removed unless committed
        Produce([&file](const void* Data, std::size_t Size) { file.Write(Data, int64_t(Size)); });
        file.Commit();
    } catch (const EFileError& e) {
        throw ETransferError(tfFileFault, e.what());
    }
}

void WriteStdout(const void* Data, std::size_t Size)
{
    if (!WriteAllBytes(STDOUT_FILENO, Data, Size))
        throw ETransferError(tfFileFault, std::string("cannot write to standard output: ") + Reason(errno));
}
