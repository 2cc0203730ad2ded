// zlib behind the compression algorithm "Zlib": one RFC 1950 stream at zlib's default level,
// no framing of our own. Errors carry zlib's text after "Compression error: " or
// "Decompression error: ".
#pragma once

#include "dataproc/DataProcessAlgo.h"
#include "dataproc/MemoryStream.h"
#include "platform/SecureMemory.h"

#include <string>

// zlib's text for a negative return code; empty for codes it does not name.
std::string ZLibErrorText(int Code);

// Compresses Size bytes into Out (replacing its content): one piece through a TZDeflater.
void ZCompressBuf(const void* In, int Size, TMemoryStream& Out);

// Deflate at the default level fed in pieces. zlib's output does not depend on how its input is
// cut, so the pieces give the bytes of one call over all of them. The output passes through a
// buffer of secure memory, wiped when the object goes.
class TZDeflater final : public TCompressPieces {
public:
    // OutBytes: the size of the output buffer (a small blob needs no large one).
    explicit TZDeflater(std::size_t OutBytes = std::size_t(256) * 1024);
    ~TZDeflater() override;
    TZDeflater(const TZDeflater&) = delete;
    TZDeflater& operator=(const TZDeflater&) = delete;
    void Put(const void* In, int64_t Size, bool Last, const TPieceSink& Out) override;

private:
    struct TState;
    std::unique_ptr<TState> FState;
    TSecureArray<uint8_t> FOut;
};

// zlib's inflate fed in pieces, bounded by the plain size the writer recorded. It refuses what
// ZDecompressBufExact refuses, with the same texts: zlib's complaint where zlib has one, "data
// error" for output past or short of PlainSize, "buffer error" for a stream cut short.
class TZInflater final : public TDecompressPieces {
public:
    // Raises for sizes no stream can have (as ZDecompressBufExact does before it inflates).
    TZInflater(int64_t StoredSize, int64_t PlainSize);
    ~TZInflater() override;
    TZInflater(const TZInflater&) = delete;
    TZInflater& operator=(const TZInflater&) = delete;
    void Feed(const uint8_t* In, int64_t Size) override;
    bool NeedsInput() const override;
    int64_t Take(uint8_t* Out, int64_t Count, bool InputDone) override;
    bool Ended() const override { return FEnded; }

private:
    struct TState;
    std::unique_ptr<TState> FState;
    int64_t FPlainSize;
    bool FEnded = false;
};

// Decompresses one complete zlib stream from Size bytes into Out (replacing its content);
// bytes after the stream's end are ignored. Thread-safe: every thread inflates with its own state.
void ZDecompressBuf(const void* In, int Size, TMemoryStream& Out);

// The same for a stream whose writer recorded its plain size: Out never grows past PlainSize,
// and a stream that does not inflate to exactly PlainSize bytes is damaged ("Decompression
// error: data error"), so a damaged blob cannot make the reader allocate what it claims.
void ZDecompressBufExact(const void* In, int Size, int64_t PlainSize, TMemoryStream& Out);
