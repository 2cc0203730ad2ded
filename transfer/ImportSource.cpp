/*
 * Reads an import's bytes, either from an open file or from text held in memory, in pieces of
 * FPieceBytes, and unpacks them as they go when the first two bytes mark a gzip stream. Start
 * looks at those two bytes once and then rewinds. Rewind resets the position, the count of
 * unpacked bytes and the unpacker. For a file, Rewind also checks that the size and modification
 * time still match what the constructor saw. Next goes either straight to Raw, or through
 * Unpacked, which feeds Raw's pieces to the unpacker until its own buffer is full. Every buffer is
 * sized once and wiped when it is dropped.
 */
#include "transfer/ImportSource.h"

#include "transfer/TransferError.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int64_t ModifiedNs(const struct stat& St)
{
    // The time in nanoseconds. Rewind compares this together with the size to tell whether the
    // file changed between readings.
    return int64_t(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
}

// Sized once, so the buffer never moves and leaves no unwiped copy behind.
void Size(std::string& Buffer, std::size_t Bytes)
{
    if (Buffer.size() != Bytes) {
        WipeString(Buffer);
        Buffer.assign(Bytes, '\0');
    }
}

} // namespace

TImportSource::TImportSource(const std::string& Path, int64_t MaxBytes, std::size_t PieceBytes)
    : FName(Path), FMaxBytes(MaxBytes), FPieceBytes(PieceBytes)
{
    do
        FFd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    while (FFd < 0 && errno == EINTR);
    if (FFd < 0)
        RaiseFileError(tfFileFault, Path, std::string("cannot read the file: ") + std::strerror(errno));
    struct stat st {};
    // A failed fstat or a file that is not regular (a directory or a pipe) is refused. The
    // descriptor is closed first because the destructor does not run when a constructor throws.
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(FFd);
        FFd = -1;
        RaiseFileError(tfFileFault, Path, "not a regular file");
    }
    FSize = st.st_size;
    FModified = ModifiedNs(st);
    // This compares the size on disk before anything is read. A packed input is held to the same
    // MaxBytes later, in Unpacked, by what it unpacks to.
    if (FSize > MaxBytes) {
        ::close(FFd);
        FFd = -1;
        RaiseUsage(Path + ": the file is too large (" + std::to_string(FSize) + " bytes, at most " +
                   std::to_string(MaxBytes) + ")");
    }
    Start();
}

TImportSource::TImportSource(std::string&& Text, std::size_t PieceBytes, int64_t MaxBytes)
    : FMaxBytes(MaxBytes), FText(std::move(Text)), FPieceBytes(PieceBytes)
{
    Text.clear();
    Start();
}

TImportSource::~TImportSource()
{
    WipeString(FText);
    WipeString(FRaw);
    WipeString(FPiece);
    if (FFd >= 0)
        ::close(FFd);
}

void TImportSource::Start()
{
    // The first two bytes, whatever the size of a piece.
    char head[2] = {0, 0};
    ssize_t n = 0;
    if (FFd < 0)
        n = static_cast<ssize_t>(FText.copy(head, 2));
    else
        do
            n = ::pread(FFd, head, 2, 0);
        while (n < 0 && errno == EINTR);
    // These are the two gzip magic bytes. pread at offset 0 leaves the file position alone, and
    // Rewind seeks to 0 anyway.
    const bool packed = n == 2 && static_cast<unsigned char>(head[0]) == 0x1F && static_cast<unsigned char>(head[1]) == 0x8B;
    if (packed)
        FGunzip = std::make_unique<TGunzip>();
    Rewind();
}

void TImportSource::Rewind()
{
    WipeString(FPiece);
    FPos = 0;
    FUnpacked = 0;
    if (FGunzip)
        FGunzip->Reset();
    if (FFd < 0)
        return;
    struct stat st {};
    // Any difference in size or modification time, or a failed seek, raises an error. This way the
    // replay never reads different bytes than the check did.
    if (::fstat(FFd, &st) != 0 || st.st_size != FSize || ModifiedNs(st) != FModified || ::lseek(FFd, 0, SEEK_SET) != 0)
        RaiseFileError(tfFileFault, FName, "the file changed while it was read");
}

std::string_view TImportSource::Raw()
{
    if (FFd < 0) {
        // For text in memory the piece is a view into FText itself. At the end, take is 0 and the
        // view is empty.
        const std::size_t take = std::min(FPieceBytes, FText.size() - FPos);
        const std::string_view piece(FText.data() + FPos, take);
        FPos += take;
        if (FOnRead)
            FOnRead(static_cast<int64_t>(FPos), static_cast<int64_t>(FText.size()));
        return piece;
    }
    Size(FRaw, FPieceBytes);
    for (;;) {
        const ssize_t n = ::read(FFd, FRaw.data(), FRaw.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseFileError(tfFileFault, FName, std::string("cannot read the file: ") + std::strerror(errno));
        // Reading past the size fstat reported means the file grew after it was opened.
        FPos += static_cast<std::size_t>(n);
        if (FPos > static_cast<std::size_t>(FSize))
            RaiseFileError(tfFileFault, FName, "the file changed while it was read");
        if (FOnRead)
            FOnRead(static_cast<int64_t>(FPos), FSize);
        return std::string_view(FRaw.data(), static_cast<std::size_t>(n));
    }
}

std::string_view TImportSource::Unpacked()
{
    Size(FPiece, FPieceBytes);
    std::size_t made = 0;
    for (;;) {
        // Unpacks into the unfilled rest of FPiece. It stops when the piece is full, when the
        // stream is broken or when the unpacker wants no more input; otherwise it feeds the next
        // raw piece. An empty raw piece means the file has ended.
        made += FGunzip->Unpack(FPiece.data() + made, FPiece.size() - made);
        if (made == FPiece.size() || FGunzip->Broken() || !FGunzip->NeedsInput())
            break;
        const std::string_view raw = Raw();
        if (raw.empty())
            break;
        FGunzip->Input(raw);
    }
    FUnpacked += static_cast<int64_t>(made);
    // The total runs over one reading only, because Rewind sets it back to 0.
    if (FUnpacked > FMaxBytes)
        RaiseFileError(tfRejected, FName,
                       "gzip-packed, and it unpacks to more than " + std::to_string(FMaxBytes) +
                           " bytes, the most an import reads");
    // If nothing came out and the stream is not complete, the raw input ended inside the stream.
    if (FGunzip->Broken() || (made == 0 && !FGunzip->Complete()))
        RaiseFileError(tfRejected, FName, "gzip-packed, but the stream is damaged or cut short");
    return std::string_view(FPiece.data(), made);
}

std::string_view TImportSource::Next()
{
    return FGunzip ? Unpacked() : Raw();
}

char TImportSource::FirstNonSpace()
{
    char found = 0;
    for (std::string_view piece = Next(); !piece.empty() && found == 0; piece = Next()) {
        const std::size_t i = piece.find_first_not_of(" \t\r\n");
        if (i != std::string_view::npos)
            found = piece[i];
    }
    // Rewinding after the scan lets the next reader start at byte 0; for a file it also repeats
    // the check for changes.
    Rewind();
    return found;
}
