// The input of an import, read in pieces as often as its reader needs (a check, then the
// storing), so that no reading holds the whole file. A gzip-packed input (any format) is
// unpacked as it is read, piece by piece, and refused once it unpacks to more than the limit.
#pragma once

#include "transfer/Gzip.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class TImportSource {
public:
    static constexpr std::size_t kPieceBytes = 1 << 18;

    // Opens the file. Raises ETransferError: code 3 when it cannot be read, 2 when it is larger than
    // MaxBytes.
    TImportSource(const std::string& Path, int64_t MaxBytes, std::size_t PieceBytes = kPieceBytes);
    // Bytes already in memory, taken over (and wiped with the source); unpacked too when they
    // are gzip-packed. Raises nothing.
    explicit TImportSource(std::string&& Text, std::size_t PieceBytes = kPieceBytes,
                           int64_t MaxBytes = int64_t(1) << 31);
    ~TImportSource();
    TImportSource(const TImportSource&) = delete;
    TImportSource& operator=(const TImportSource&) = delete;

    // Starts again at the first byte. Raises ETransferError (code 3) when the file changed since it
    // was opened: a second reading must see what the first one checked.
    void Rewind();
    // The next piece (unpacked), empty at the end; valid until the next call, which wipes it.
    // Raises ETransferError: code 3 when the system refuses to read, 1 when a gzip-packed input is
    // damaged, cut short or unpacks to more than MaxBytes.
    std::string_view Next();
    // The first byte that is not a space, tab or line break, or 0; reading starts over after it.
    char FirstNonSpace();
    const std::string& Name() const { return FName; }
    void SetName(const std::string& Name) { FName = Name; }
    bool Packed() const { return FGunzip != nullptr; }
    // Called after each piece read from the file (or text) with the bytes read so far in this
    // reading and the whole size, for a progress display; what it raises passes on through Next.
    using TOnRead = std::function<void(int64_t Done, int64_t Total)>;
    void SetOnRead(TOnRead OnRead) { FOnRead = std::move(OnRead); }

private:
    // The next bytes of the file or text as they are stored; empty at the end.
    std::string_view Raw();
    std::string_view Unpacked();
    void Start();

    std::string FName;
    int FFd = -1;
    int64_t FSize = 0, FModified = 0; // of the file when opened
    int64_t FMaxBytes;
    std::string FText;                // the input when in memory
    std::size_t FPos = 0;             // of the next raw byte
    std::string FRaw, FPiece;         // the last raw and unpacked pieces
    std::size_t FPieceBytes;
    std::unique_ptr<TGunzip> FGunzip; // for a gzip-packed input
    int64_t FUnpacked = 0;            // bytes unpacked in this reading
    TOnRead FOnRead;
};
