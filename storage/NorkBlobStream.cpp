/*
 * Turns blob contents into stored bytes and back again. TBlobEncoder passes plain bytes through an
 * optional piece compressor, then an optional cipher chain, to the sink, and counts the stored
 * bytes in FStored. Finish flushes the compressor's end and then the chain's tail. TBlobDecoder
 * works lazily: its first PlainSize or Read call chooses a path. Either it reads all stored bytes
 * into FPlain at once, or it reads piece by piece, deciphering in place and feeding the inflater.
 */
#include "storage/NorkBlobStream.h"

#include "storage/NorkDatabase.h"

#include <algorithm>
#include <cstring>

namespace {

// A compressed blob of at most one piece that inflates to at most this is decoded in one call.
constexpr int64_t kWholePlain = 4 * kBlobPiece;

// The lambda keeps a raw pointer to Database, so the chain must not outlive it. Encrypting picks
// the direction for every piece.
std::unique_ptr<TCipherChain> NewChain(TNorkDatabase& Database, bool Encrypting)
{
    uint8_t start[64] = {};
    Database.BlobChainStart(start);
    TNorkDatabase* db = &Database;
    return std::make_unique<TCipherChain>(Database.BlobCipherBlockSize(), start,
                                          [db, Encrypting](uint8_t* Data, int Size, uint8_t* Feedback) {
                                              db->CodeBlobPiece(Data, Size, Feedback, Encrypting);
                                          });
}

} // namespace

TBlobInput BlobInputOf(TMemoryStream& Stream)
{
    TBlobInput input;
    input.Size = Stream.Size();
    int64_t at = 0;
    TMemoryStream* stream = &Stream;
    // The mutable lambda keeps its own offset. For a 10-byte stream, reads of 4 return 4, 4, 2,
    // then 0.
    input.Read = [stream, at](uint8_t* Buffer, int64_t Count) mutable {
        const int64_t n = std::clamp<int64_t>(stream->Size() - at, 0, Count);
        std::memcpy(Buffer, stream->Memory() + at, static_cast<std::size_t>(n));
        at += n;
        return n;
    };
    return input;
}

// ---- encoding ----

TBlobEncoder::TBlobEncoder(TNorkDatabase& Database, bool Compress, bool Encrypt, int64_t SizeHint, TPieceSink Out)
    : FEncrypt(Encrypt), FOut(std::move(Out))
{
    // Compression comes before ciphering, so the chain sees compressed bytes.
    if (Compress)
        FDeflater = Database.BlobCompressor().NewPieceEncoder(SizeHint);
    if (Encrypt)
        FChain = NewChain(Database, true);
}

TBlobEncoder::~TBlobEncoder() = default;

void TBlobEncoder::Emit(uint8_t* Data, int64_t Size)
{
    FOut(Data, Size);
    FStored += Size;
}

void TBlobEncoder::Encipher(uint8_t* Data, int64_t Size)
{
    if (FChain)
        FChain->Put(Data, Size, [this](uint8_t* D, int64_t N) { Emit(D, N); });
    else
        Emit(Data, Size);
}

void TBlobEncoder::Put(const uint8_t* Plain, int64_t Size)
{
    if (Size <= 0)
        return;
    if (FDeflater) {
        FDeflater->Put(Plain, Size, false, [this](uint8_t* D, int64_t N) { Encipher(D, N); });
        return;
    }
    // With neither compression nor encryption, bytes go to the sink directly.
    if (!FEncrypt) {
        // Sinks only read what they are given.
        Emit(const_cast<uint8_t*>(Plain), Size);
        return;
    }
    // The caller's bytes stay as they are: they are enciphered in a copy.
    if (!FScratch)
        FScratch = std::make_unique<TSecureArray<uint8_t>>(std::size_t(std::min(Size, kBlobPiece)));
    const auto room = static_cast<int64_t>(FScratch->size());
    for (int64_t done = 0; done < Size;) {
        const int64_t n = std::min(room, Size - done);
        std::memcpy(FScratch->get(), Plain + done, static_cast<std::size_t>(n));
        Encipher(FScratch->get(), n);
        done += n;
    }
}

void TBlobEncoder::Finish()
{
    if (FDeflater)
        FDeflater->Put(nullptr, 0, true, [this](uint8_t* D, int64_t N) { Encipher(D, N); });
    if (FChain)
        FChain->Finish([this](uint8_t* D, int64_t N) { Emit(D, N); });
}

// ---- decoding ----

TBlobDecoder::TBlobDecoder(TNorkDatabase& Database, bool Compress, bool Encrypt, int64_t StoredSize,
                           int64_t PlainSize, TStoredRead Read)
    : FDatabase(Database), FCompress(Compress), FEncrypt(Encrypt), FStoredSize(std::max<int64_t>(StoredSize, 0)),
      FPlainSize(PlainSize), FReadStored(std::move(Read))
{
    // For example, a compressed blob with unknown plain size always decodes whole. One of 2 pieces
    // stored streams.
    FWhole = Compress && (PlainSize < 0 || (FStoredSize <= kBlobPiece && PlainSize <= kWholePlain));
}

void TBlobDecoder::Start()
{
    FStarted = true;
    if (FCompress)
        FInflater = FDatabase.BlobCompressor().NewPieceDecoder(FStoredSize, FPlainSize); // refuses sizes that cannot be
    if (FEncrypt)
        FChain = NewChain(FDatabase, false);
    // A multiple of every cipher block, so only the last piece has a partial block.
    FPiece = std::make_unique<TSecureArray<uint8_t>>(std::size_t(std::clamp<int64_t>(FStoredSize, 1, kBlobPiece)));
}

TBlobDecoder::~TBlobDecoder() = default;

int64_t TBlobDecoder::NextPiece()
{
    // Returns 0 once every stored byte has been read.
    const int64_t n = std::min<int64_t>(static_cast<int64_t>(FPiece->size()), FStoredSize - FStoredDone);
    FPieceSize = FPieceUsed = 0;
    if (n <= 0)
        return 0;
    uint8_t* piece = FPiece->get();
    FReadStored(FStoredDone, piece, n);
    FStoredDone += n;
    if (FChain) {
        FChain->Put(piece, n, [](uint8_t*, int64_t) {}); // whole blocks are deciphered where they lie
        // The chain is finished only after the last stored byte. Its tail, the partial last block,
        // is deciphered and copied back over the end of this piece.
        if (FStoredDone == FStoredSize)
            FChain->Finish([&](uint8_t* Tail, int64_t R) {
                std::memcpy(piece + n - R, Tail, static_cast<std::size_t>(R));
            });
    }
    FPieceSize = n;
    return n;
}

void TBlobDecoder::DecodeWhole()
{
    FWholeDone = true;
    TMemoryStream stored;
    stored.SetSize(FStoredSize);
    if (FStoredSize > 0)
        FReadStored(0, stored.Memory(), FStoredSize);
    if (FEncrypt) {
        auto deciphering = NewChain(FDatabase, false);
        deciphering->Put(stored.Memory(), FStoredSize, [](uint8_t*, int64_t) {});
        deciphering->Finish([&](uint8_t* Tail, int64_t R) {
            std::memcpy(stored.Memory() + FStoredSize - R, Tail, static_cast<std::size_t>(R));
        });
    }
    stored.SetPosition(0);
    // A known plain size decodes to exactly that size; an unknown one decodes as a stream bounded
    // by FStoredSize.
    if (FPlainSize >= 0)
        FDatabase.BlobCompressor().DecodeSized(&stored, &FPlain, FPlainSize);
    else
        FDatabase.BlobCompressor().DecodeStream(&stored, &FPlain, FStoredSize);
    FPlain.SetPosition(0);
}

int64_t TBlobDecoder::PlainSize()
{
    if (FWhole) {
        if (!FWholeDone)
            DecodeWhole();
        return FPlain.Size();
    }
    if (!FStarted)
        Start();
    // Without compression, the plain size equals the stored size.
    return FCompress ? FPlainSize : FStoredSize;
}

int64_t TBlobDecoder::Read(uint8_t* Out, int64_t Count)
{
    if (Count <= 0)
        return 0;
    if (FWhole) {
        if (!FWholeDone)
            DecodeWhole();
        return FPlain.Read(Out, Count);
    }
    if (!FStarted)
        Start();
    if (!FCompress) {
        // A new piece is read only after the current one is used up.
        if (FPieceUsed == FPieceSize && NextPiece() == 0)
            return 0;
        const int64_t n = std::min(Count, FPieceSize - FPieceUsed);
        std::memcpy(Out, FPiece->get() + FPieceUsed, static_cast<std::size_t>(n));
        FPieceUsed += n;
        return n;
    }
    for (;;) {
        if (FInflater->Ended())
            return 0;
        // The next piece is fed only when the inflater asks for input and stored bytes remain.
        if (FInflater->NeedsInput() && FStoredDone < FStoredSize) {
            const int64_t n = NextPiece();
            FInflater->Feed(FPiece->get(), n);
        }
        // The last argument tells the inflater that no more input will come.
        const int64_t got = FInflater->Take(Out, Count, FStoredDone == FStoredSize);
        // When nothing came out and the stream has not ended, the loop feeds another piece.
        if (got > 0 || FInflater->Ended())
            return got;
    }
}
