/*
 * Implements a zlib compressor and a cipher-backed encryptor behind the shared algorithm
 * interface, each with a class reference that registries and managers use to create it by name.
 * Whole-stream zlib calls all go through ZlibStream, which codes into a local stream and puts the
 * result into Dest only on success. Piece coders are sized from the caller's hint. The encryption
 * side runs streams chunk by chunk through the virtual EncodeBuffer/DecodeBuffer, and
 * TEncAlgo_Base forwards every cipher call to the one TEncrypt object it creates from a cipher
 * class reference.
 */
#include "dataproc/DataProcessAlgo.h"

#include <algorithm>

#include "dataproc/Blowfish.h"
#include "dataproc/NorkZLib.h"
#include "dataproc/StreamChunks.h"

void TEncryptAlgo::EncodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize)
{
    // Each chunk is passed as both source and destination, so it is coded in place. Because the
    // calls go through the virtual EncodeBuffer, a wrapped cipher object sees the chunks one after
    // another and its feedback register carries over between them.
    CodeStreamInChunks(Source, Dest, DataSize, [this](uint8_t* Chunk, int Size) { EncodeBuffer(Chunk, Chunk, Size); });
}

void TEncryptAlgo::DecodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t DataSize)
{
    CodeStreamInChunks(Source, Dest, DataSize, [this](uint8_t* Chunk, int Size) { DecodeBuffer(Chunk, Chunk, Size); });
}

const TDataProcessAlgoClass& TCompAlgo_Zlib::ClassType()
{
    // A function-local static gives exactly one record per program. TDataProcessMgr::Select relies
    // on this, because it recognises the current class by comparing record addresses.
    static const TDataProcessAlgoClass cls{
        "TCompAlgo_Zlib", []() -> std::unique_ptr<TDataProcessAlgo> { return std::make_unique<TCompAlgo_Zlib>(); }};
    return cls;
}

namespace {

// Compresses or decompresses all of Source into Dest. Dest is empty after a failure.
template <class Fn>
void ZlibStream(TMemoryStream* Source, TMemoryStream* Dest, Fn Code)
{
    if (Source == nullptr)
        return;
    // A null Dest aliases Source. The result is built in a separate stream, so Source stays
    // readable for the whole call even when the two are the same.
    if (Dest == nullptr)
        Dest = Source;
    TMemoryStream out;
    try {
        Code(Source->Memory(), static_cast<int>(Source->Size()), out);
    } catch (...) {
        // When Dest is Source, clearing it empties the input as well.
        Dest->Clear();
        throw;
    }
    Dest->Clear();
    Dest->Swap(out);
    // The position is left at the end, the way a stream stands just after it has been written.
    Dest->Seek(0, soEnd);
}

} // namespace

void TCompAlgo_Zlib::EncodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t /*DataSize*/)
{
    ZlibStream(Source, Dest, ZCompressBuf);
}

void TCompAlgo_Zlib::DecodeStream(TMemoryStream* Source, TMemoryStream* Dest, int64_t /*DataSize*/)
{
    ZlibStream(Source, Dest, ZDecompressBuf);
}

void TCompAlgo_Zlib::DecodeSized(TMemoryStream* Source, TMemoryStream* Dest, int64_t PlainSize)
{
    ZlibStream(Source, Dest,
               [PlainSize](const void* In, int Size, TMemoryStream& Out) { ZDecompressBufExact(In, Size, PlainSize, Out); });
}

std::unique_ptr<TCompressPieces> TCompAlgo_Zlib::NewPieceEncoder(int64_t SizeHint)
{
    constexpr int64_t big = int64_t(256) * 1024;
    // A hint of 1000 gives 1000 + 100 + 64 = 1164 bytes. A hint of -1, or any hint large enough to
    // pass the cap, gives 262144 bytes.
    const int64_t out = SizeHint < 0 ? big : std::min(SizeHint + SizeHint / 10 + 64, big);
    return std::make_unique<TZDeflater>(static_cast<std::size_t>(out));
}

std::unique_ptr<TDecompressPieces> TCompAlgo_Zlib::NewPieceDecoder(int64_t StoredSize, int64_t PlainSize)
{
    return std::make_unique<TZInflater>(StoredSize, PlainSize);
}

TEncAlgo_Base::TEncAlgo_Base(const TEncryptClass& EncryptClass, void* AOwner)
    : TEncryptAlgo(AOwner), FEncObject(EncryptClass.Create())
{
}

void TEncAlgo_Base::EncodeBuffer(const void* Source, void* Dest, int DataSize)
{
    FEncObject->EncodeBuffer(Source, Dest, DataSize);
}

void TEncAlgo_Base::DecodeBuffer(const void* Source, void* Dest, int DataSize)
{
    FEncObject->DecodeBuffer(Source, Dest, DataSize);
}

// The Blowfish class reference reaches the base constructor, which calls its Create to make the
// owned cipher object.
TEncAlgo_Blowfish::TEncAlgo_Blowfish(void* AOwner) : TEncAlgo_Base(GetEncryptClass(), AOwner) {}

const TEncryptClass& TEncAlgo_Blowfish::GetEncryptClass()
{
    return TEnc_Blowfish::ClassType();
}

const TDataProcessAlgoClass& TEncAlgo_Blowfish::ClassType()
{
    static const TDataProcessAlgoClass cls{
        "TEncAlgo_Blowfish", []() -> std::unique_ptr<TDataProcessAlgo> { return std::make_unique<TEncAlgo_Blowfish>(); }};
    return cls;
}
