// A blob's stored form made and read piece by piece, so that neither side holds a whole blob:
// plain bytes are compressed as they come and the compressed bytes enciphered as they leave the
// compressor (the cipher chain carried between pieces); reading deciphers the stored bytes a
// piece at a time and inflates them into the caller's buffer. The stored bytes are exactly those
// of one call over the whole blob, and reading refuses damage with the texts of the whole-blob
// decoding. Pieces holding plain or compressed bytes are in secure memory, wiped when released.
//
// The database's cipher is used a piece at a time under its codec lock (the chain's place kept
// here); coders are made on the database's thread and used there. Everything raises what the
// algorithms, the source or the sink raise.
#pragma once

#include "dataproc/CipherChain.h"
#include "dataproc/DataProcessAlgo.h"
#include "dataproc/MemoryStream.h"

#include <cstdint>
#include <functional>
#include <memory>

class TNorkDatabase;

// Plain bytes of a blob being written: fill Buffer with up to Count bytes and answer how many
// (0 when there are no more).
using TBlobSource = std::function<int64_t(uint8_t* Buffer, int64_t Count)>;

// A blob's plain content to be written: its length and where its bytes come from. A source that
// gives fewer bytes than Size makes the write fail ("Blob source ended early").
struct TBlobInput {
    int64_t Size = 0;
    TBlobSource Read;
};

// The whole of a memory stream (from its start, whatever its position) as a blob input.
TBlobInput BlobInputOf(TMemoryStream& Stream);

// Plain bytes are read in pieces of this size.
inline constexpr int64_t kBlobPiece = int64_t(1) << 20;

class TBlobEncoder {
public:
    // Out receives the stored bytes in order, in pieces. SizeHint: the plain size, or -1.
    TBlobEncoder(TNorkDatabase& Database, bool Compress, bool Encrypt, int64_t SizeHint, TPieceSink Out);
    ~TBlobEncoder();
    TBlobEncoder(const TBlobEncoder&) = delete;
    TBlobEncoder& operator=(const TBlobEncoder&) = delete;

    void Put(const uint8_t* Plain, int64_t Size);
    void Finish();
    // Stored bytes handed out so far.
    int64_t StoredSize() const { return FStored; }

private:
    void Emit(uint8_t* Data, int64_t Size);
    void Encipher(uint8_t* Data, int64_t Size);

    bool FEncrypt;
    TPieceSink FOut;
    std::unique_ptr<TCompressPieces> FDeflater;
    std::unique_ptr<TCipherChain> FChain;
    std::unique_ptr<TSecureArray<uint8_t>> FScratch; // plain bytes copied for enciphering in place
    int64_t FStored = 0;
};

class TBlobDecoder {
public:
    // Count stored bytes from At into Buffer; raises when they cannot all be read.
    using TStoredRead = std::function<void(int64_t At, uint8_t* Buffer, int64_t Count)>;

    // StoredSize stored bytes, read through Read; PlainSize is the descriptor's DataSize (with
    // compression the content must inflate to exactly that; -1: not known, no bound).
    TBlobDecoder(TNorkDatabase& Database, bool Compress, bool Encrypt, int64_t StoredSize, int64_t PlainSize,
                 TStoredRead Read);
    ~TBlobDecoder();
    TBlobDecoder(const TBlobDecoder&) = delete;
    TBlobDecoder& operator=(const TBlobDecoder&) = delete;

    // Up to Count plain bytes into Out; answers how many, 0 at the end of the content.
    int64_t Read(uint8_t* Out, int64_t Count);
    int64_t StoredSize() const { return FStoredSize; }
    // The content's length: the recorded plain size (compressed), the stored size (not
    // compressed); a small compressed blob is decoded here, so its faults raise here.
    int64_t PlainSize();

private:
    // Makes the coders on first use, so that a fault of the sizes raises when reading begins.
    void Start();
    // The next piece of stored bytes, deciphered, into FPiece; answers its length (0 at the end).
    int64_t NextPiece();
    void DecodeWhole();

    TNorkDatabase& FDatabase;
    bool FCompress;
    bool FEncrypt;
    int64_t FStoredSize;
    int64_t FPlainSize;
    TStoredRead FReadStored;
    int64_t FStoredDone = 0;
    std::unique_ptr<TCipherChain> FChain;
    std::unique_ptr<TSecureArray<uint8_t>> FPiece;
    int64_t FPieceSize = 0; // bytes of FPiece in use
    int64_t FPieceUsed = 0; // of those, handed on
    std::unique_ptr<TDecompressPieces> FInflater;
    // A small blob is decoded whole on first reading (the fast one-call inflater) and served
    // from here.
    bool FWhole = false;
    bool FStarted = false;
    bool FWholeDone = false;
    TMemoryStream FPlain;
};
