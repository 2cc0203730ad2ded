/*
 * Reads a regular file in pieces and checks that it is still the file first seen. The constructor
 * takes a mark from fstat (size, nanosecond modification time, device, inode), and Read never goes
 * past the marked size. The read that reaches that size, or Finish, probes one byte further and
 * compares a fresh mark. Any mismatch, short read or system error raises EFilePieces carrying the
 * fault and errno.
 */
#include "platform/FilePieces.h"

#include "platform/FileHandle.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FaultText(TFileFault Fault, int Err)
{
    switch (Fault) {
    case fpCannotRead: return std::string("cannot read the file: ") + std::strerror(Err);
    case fpNotRegular: return "not a regular file";
    case fpChanged: return "the file changed after it was chosen";
    }
    return "";
}

TFileMark MarkOfStat(const struct stat& St)
{
    TFileMark mark;
    mark.Size = int64_t(St.st_size);
    // For example, 12 s and 5 ns give 12000000005.
    mark.ModifiedNs = int64_t(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
    mark.Device = uint64_t(St.st_dev);
    mark.Inode = uint64_t(St.st_ino);
    return mark;
}

} // namespace

EFilePieces::EFilePieces(TFileFault AFault, int AErrno, const std::string& Path)
    : Exception(Path + ": " + FaultText(AFault, AErrno)), Fault(AFault), Errno(AErrno)
{
}

TFilePieces::TFilePieces(const std::string& Path, const TFileMark* Expected) : FPath(Path)
{
    FFd = OpenFileHandle(Path.c_str(), O_RDONLY);
    if (FFd < 0)
        Fail(fpCannotRead, errno);
    struct stat st {};
    if (::fstat(FFd, &st) != 0) {
        // errno is saved before close, which may change it.
        const int err = errno;
        ::close(FFd);
        FFd = -1;
        Fail(fpCannotRead, err);
    }
    FMark = MarkOfStat(st);
    if (!S_ISREG(st.st_mode) || (Expected != nullptr && !(*Expected == FMark))) {
        ::close(FFd);
        FFd = -1;
        // A file that is not regular is reported as such even when its mark also differs.
        Fail(S_ISREG(st.st_mode) ? fpChanged : fpNotRegular, 0);
    }
}

TFilePieces::~TFilePieces()
{
    if (FFd >= 0)
        ::close(FFd);
}

void TFilePieces::Fail(TFileFault Fault, int Err) const
{
    throw EFilePieces(Fault, Err, FPath);
}

void TFilePieces::CheckUnchanged() const
{
    struct stat st {};
    if (::fstat(FFd, &st) != 0)
        Fail(fpCannotRead, errno);
    if (!(MarkOfStat(st) == FMark))
        Fail(fpChanged, 0);
}

int64_t TFilePieces::Read(uint8_t* Buffer, int64_t Count)
{
    // For example, with size 10, 8 bytes done and Count 5, only 2 are asked for; once everything
    // is read, want is 0 and Read answers 0.
    const int64_t want = std::min(Count, FMark.Size - FDone);
    int64_t got = 0;
    while (got < want) {
        const ssize_t n = ::read(FFd, Buffer + got, static_cast<std::size_t>(want - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(fpCannotRead, errno);
        if (n == 0)
            Fail(fpChanged, 0); // shorter than it was
        got += n;
    }
    FDone += got;
    if (FDone == FMark.Size)
        Finish();
    return got;
}

void TFilePieces::Finish()
{
    // FChecked keeps the extra read and the mark comparison to a single run, whichever of Read or
    // the caller gets there first.
    if (!FChecked && FDone == FMark.Size) {
        FChecked = true;
        uint8_t more = 0;
        ssize_t n;
        while ((n = ::read(FFd, &more, 1)) < 0 && errno == EINTR) {
        }
        // A byte past the marked size, or a read error, counts as a changed file.
        if (n != 0)
            Fail(fpChanged, 0); // longer than it was
        CheckUnchanged();
    }
}

TFileMark TFilePieces::MarkOf(const std::string& Path)
{
    // A temporary reader opens the file, marks it and closes it.
    return TFilePieces(Path).Mark();
}
