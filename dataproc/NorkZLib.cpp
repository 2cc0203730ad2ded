#include "dataproc/NorkZLib.h"

#include "platform/Exception.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <utility>
#include <vector>

std::string ZLibErrorText(int Code)
{
    switch (Code) {
    case Z_ERRNO: return "file error";
    case Z_STREAM_ERROR: return "stream error";
    case Z_DATA_ERROR: return "data error";
    case Z_MEM_ERROR: return "insufficient memory";
    case Z_BUF_ERROR: return "buffer error";
    case Z_VERSION_ERROR: return "incompatible version";
    default: return "";
    }
}

namespace {

int CheckCompress(int Code)
{
    if (Code < 0)
        throw Exception("Compression error: " + ZLibErrorText(Code));
    return Code;
}

int CheckDecompress(int Code)
{
    if (Code < 0)
        throw Exception("Decompression error: " + ZLibErrorText(Code));
    return Code;
}

} // namespace

void ZCompressBuf(const void* In, int Size, TMemoryStream& Out)
{
    Out.Clear();
    const int64_t n = Size;
    Out.Reserve(((n + n / 10 + 12) + 255) & ~int64_t(255));
    try {
        TZDeflater deflater(static_cast<std::size_t>(std::min<int64_t>(n + n / 10 + 64, int64_t(256) * 1024)));
        deflater.Put(In, Size, true, [&Out](uint8_t* Data, int64_t Count) { Out.Write(Data, Count); });
    } catch (...) {
        Out.Clear();
        throw;
    }
}

namespace {

// zlib's own state holds plain bytes (the window of recent input or output): it lives in secure
// memory, wiped when zlib lets it go. A stream's blocks and their sizes are listed in its state
// (a handful), so that a 64 KiB window still fits the secure heap's pooled sizes.
using TZBlocks = std::vector<std::pair<void*, std::size_t>>;

voidpf SecureZAlloc(voidpf Opaque, uInt Items, uInt Size)
{
    auto* blocks = static_cast<TZBlocks*>(Opaque);
    const std::size_t bytes = std::size_t(Items) * Size;
    try {
        blocks->reserve(blocks->size() + 1);
        void* block = SecureAlloc(bytes);
        blocks->emplace_back(block, bytes);
        return block;
    } catch (const std::bad_alloc&) {
        return Z_NULL;
    }
}

void SecureZFree(voidpf Opaque, voidpf Address)
{
    auto* blocks = static_cast<TZBlocks*>(Opaque);
    for (auto it = blocks->begin(); it != blocks->end(); ++it)
        if (it->first == Address) {
            SecureFree(it->first, it->second);
            blocks->erase(it);
            return;
        }
}

void UseSecureMemory(z_stream& Strm, TZBlocks& Blocks)
{
    Strm.zalloc = SecureZAlloc;
    Strm.zfree = SecureZFree;
    Strm.opaque = &Blocks;
}

} // namespace

struct TZDeflater::TState {
    z_stream Strm{};
    TZBlocks Blocks;
};

TZDeflater::TZDeflater(std::size_t OutBytes)
    : FState(std::make_unique<TState>()), FOut(std::max<std::size_t>(OutBytes, 64))
{
    UseSecureMemory(FState->Strm, FState->Blocks);
    CheckCompress(deflateInit(&FState->Strm, Z_DEFAULT_COMPRESSION));
}

TZDeflater::~TZDeflater()
{
    deflateEnd(&FState->Strm);
}

void TZDeflater::Put(const void* In, int64_t Size, bool Last, const TPieceSink& Out)
{
    if (Size <= 0 && !Last)
        return;
    z_stream& strm = FState->Strm;
    const auto* next = static_cast<const uint8_t*>(In);
    int64_t left = std::max<int64_t>(Size, 0);
    // zlib counts input in 32 bits: big pieces go in parts, which it takes as more input.
    do {
        const int64_t part = std::min<int64_t>(left, int64_t(1) << 30);
        strm.next_in = const_cast<Bytef*>(next);
        strm.avail_in = static_cast<uInt>(part);
        next += part;
        left -= part;
        const int flush = Last && left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int code = Z_OK;
        do {
            strm.next_out = FOut.get();
            strm.avail_out = static_cast<uInt>(FOut.size());
            code = deflate(&strm, flush);
            if (code == Z_BUF_ERROR)
                break; // nothing left to do for this piece
            CheckCompress(code);
            const int64_t produced = int64_t(FOut.size()) - strm.avail_out;
            if (produced > 0)
                Out(FOut.get(), produced);
        } while (strm.avail_out == 0 || (flush == Z_FINISH && code != Z_STREAM_END));
    } while (left > 0);
}

struct TZInflater::TState {
    z_stream Strm{};
    TZBlocks Blocks;
};

TZInflater::TZInflater(int64_t StoredSize, int64_t PlainSize) : FState(std::make_unique<TState>()), FPlainSize(PlainSize)
{
    // The checks ZDecompressBufExact makes before it inflates, in its order.
    if (StoredSize <= 0)
        throw Exception("Decompression error: " + ZLibErrorText(Z_STREAM_ERROR));
    if (PlainSize < 0 || PlainSize > 1032 * StoredSize + 1032)
        throw Exception("Decompression error: " + ZLibErrorText(Z_DATA_ERROR));
    UseSecureMemory(FState->Strm, FState->Blocks);
    CheckDecompress(inflateInit(&FState->Strm));
}

TZInflater::~TZInflater()
{
    inflateEnd(&FState->Strm);
}

void TZInflater::Feed(const uint8_t* In, int64_t Size)
{
    FState->Strm.next_in = const_cast<Bytef*>(In);
    FState->Strm.avail_in = static_cast<uInt>(Size);
}

bool TZInflater::NeedsInput() const
{
    return !FEnded && FState->Strm.avail_in == 0;
}

int64_t TZInflater::Take(uint8_t* Out, int64_t Count, bool InputDone)
{
    if (FEnded || Count <= 0)
        return 0;
    z_stream& strm = FState->Strm;
    const uInt room = static_cast<uInt>(std::min<int64_t>(Count, int64_t(1) << 30));
    strm.next_out = Out;
    strm.avail_out = room;
    const int code = inflate(&strm, Z_NO_FLUSH);
    const int64_t produced = int64_t(room) - strm.avail_out;
    if (code == Z_NEED_DICT)
        throw Exception("Decompression error: need dictionary");
    if (code < 0 && code != Z_BUF_ERROR)
        throw Exception("Decompression error: " + ZLibErrorText(code));
    if (int64_t(strm.total_out) > FPlainSize)
        throw Exception("Decompression error: " + ZLibErrorText(Z_DATA_ERROR));
    if (code == Z_STREAM_END) {
        FEnded = true;
        if (int64_t(strm.total_out) != FPlainSize)
            throw Exception("Decompression error: " + ZLibErrorText(Z_DATA_ERROR));
        return produced;
    }
    // Room left and nothing more to read: the input ended inside the stream.
    if (InputDone && strm.avail_in == 0 && strm.avail_out > 0)
        throw Exception("Decompression error: " + ZLibErrorText(Z_BUF_ERROR));
    return produced;
}

namespace {

// One libdeflate decompressor per thread: it holds only scratch tables, and allocating one per
// call would cost more than inflating a small blob.
libdeflate_decompressor* ThreadInflater()
{
    struct TInflater {
        libdeflate_decompressor* Handle = libdeflate_alloc_decompressor();
        ~TInflater() { libdeflate_free_decompressor(Handle); }
    };
    thread_local TInflater inflater;
    if (inflater.Handle == nullptr)
        throw Exception("Decompression error: " + ZLibErrorText(Z_MEM_ERROR));
    return inflater.Handle;
}

// libdeflate only says "bad data"; zlib names the fault, and those texts are what callers have
// always seen. Runs zlib over the stream, discarding its output, and answers its complaint.
// Output past Limit (when Limit >= 0) is itself the fault, so this never allocates more than
// one scratch buffer whatever the stream holds.
[[noreturn]] void RaiseInflateFault(const void* In, int Size, int64_t Limit)
{
    // An empty buffer was always refused before zlib looked at it.
    if (Size <= 0)
        throw Exception("Decompression error: " + ZLibErrorText(Z_STREAM_ERROR));
    z_stream strm{};
    strm.next_in = static_cast<Bytef*>(const_cast<void*>(In));
    strm.avail_in = static_cast<uInt>(Size);
    CheckDecompress(inflateInit(&strm));
    unsigned char scratch[16384];
    std::string reason = ZLibErrorText(Z_DATA_ERROR);
    for (;;) {
        strm.next_out = scratch;
        strm.avail_out = sizeof(scratch);
        const int code = inflate(&strm, Z_NO_FLUSH);
        if (code == Z_NEED_DICT) {
            reason = "need dictionary";
            break;
        }
        if (code < 0) {
            // Z_BUF_ERROR with room left means the input ended inside the stream.
            reason = ZLibErrorText(code);
            break;
        }
        if (Limit >= 0 && int64_t(strm.total_out) > Limit)
            break;
        if (code == Z_STREAM_END)
            break; // zlib accepts what libdeflate refused: report it as damaged data
    }
    inflateEnd(&strm);
    throw Exception("Decompression error: " + reason);
}

} // namespace

void ZDecompressBuf(const void* In, int Size, TMemoryStream& Out)
{
    Out.Clear();
    if (Size <= 0)
        RaiseInflateFault(In, Size, -1);
    libdeflate_decompressor* inflater = ThreadInflater();
    // The plain size is unknown: start at four times the input and double while it does not fit.
    int64_t room = std::max<int64_t>(4 * int64_t(Size), 256);
    for (;;) {
        Out.SetSize(room);
        std::size_t produced = 0, consumed = 0;
        const libdeflate_result r = libdeflate_zlib_decompress_ex(inflater, In, std::size_t(Size), Out.Memory(),
                                                                  std::size_t(room), &consumed, &produced);
        if (r == LIBDEFLATE_SUCCESS) {
            Out.SetSize(int64_t(produced));
            Out.SetPosition(int64_t(produced));
            return;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE) {
            Out.Clear();
            RaiseInflateFault(In, Size, -1);
        }
        room *= 2;
    }
}

void ZDecompressBufExact(const void* In, int Size, int64_t PlainSize, TMemoryStream& Out)
{
    Out.Clear();
    if (Size <= 0)
        RaiseInflateFault(In, Size, PlainSize);
    if (PlainSize < 0)
        throw Exception("Decompression error: " + ZLibErrorText(Z_DATA_ERROR));
    // Deflate cannot expand data more than 1032-fold; a larger claim is damage, found before
    // anything is allocated for it.
    if (PlainSize > 1032 * int64_t(Size) + 1032)
        throw Exception("Decompression error: " + ZLibErrorText(Z_DATA_ERROR));
    Out.SetSize(PlainSize);
    std::size_t consumed = 0;
    // No produced-size pointer: libdeflate then insists on exactly PlainSize bytes.
    const libdeflate_result r = libdeflate_zlib_decompress_ex(ThreadInflater(), In, std::size_t(Size), Out.Memory(),
                                                              std::size_t(PlainSize), &consumed, nullptr);
    if (r == LIBDEFLATE_SUCCESS) {
        Out.SetPosition(PlainSize);
        return;
    }
    Out.Clear();
    if (r == LIBDEFLATE_BAD_DATA)
        RaiseInflateFault(In, Size, PlainSize);
    throw Exception("Decompression error: " + ZLibErrorText(Z_DATA_ERROR));
}
