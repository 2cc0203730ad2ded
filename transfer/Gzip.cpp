/*
 * Wraps zlib for gzip streams, with all of zlib's own allocations going through WipingAlloc and
 * WipingFree. GzipCompress deflates a whole buffer in one call. TGunzip keeps its z_stream behind
 * a private state and inflates piece by piece, across several members. GzipDecompress drives a
 * TGunzip over a buffer in 64 KiB slices and rejects output beyond a bound.
 */
#include "transfer/Gzip.h"

#include "transfer/SecretMemory.h"
#include "platform/Wipe.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include <limits>
#include <stdexcept>

namespace {

// zlib's window and buffers hold the plain bytes too.
voidpf ZAlloc(voidpf, uInt Items, uInt Size)
{
    return WipingAlloc(static_cast<std::size_t>(Items) * Size);
}
void ZFree(voidpf, voidpf Block)
{
    WipingFree(Block);
}

constexpr int kGzipWindow = 15 + 16; // the largest window, gzip wrapper
// Size of the stack buffers below, and of the input slices GzipDecompress feeds in.
constexpr std::size_t kChunk = 1 << 16;

z_stream NewStream()
{
    z_stream z{};
    z.zalloc = ZAlloc;
    z.zfree = ZFree;
    return z;
}

} // namespace

std::string GzipCompress(std::string_view Bytes)
{
    z_stream z = NewStream();
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("cannot start gzip compression");
    std::string out;
    out.reserve(Bytes.size() / 2 + 64);
    unsigned char chunk[kChunk];
    std::size_t done = 0;
    int rc = Z_OK;
    do {
        // avail_in is a uInt, so input beyond its range is fed in several passes, with Z_FINISH on
        // the last one. Empty Bytes go straight to Z_FINISH and still give a complete, empty gzip
        // stream.
        const std::size_t take = std::min<std::size_t>(Bytes.size() - done, std::numeric_limits<uInt>::max());
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Bytes.data() + done));
        z.avail_in = static_cast<uInt>(take);
        const int flush = done + take == Bytes.size() ? Z_FINISH : Z_NO_FLUSH;
        // Drains deflate until it leaves some output space unused, which shows it has nothing more
        // to give for this input.
        do {
            z.next_out = chunk;
            z.avail_out = kChunk;
            rc = deflate(&z, flush);
            AppendWiped(out, std::string_view(reinterpret_cast<const char*>(chunk), kChunk - z.avail_out));
        } while (z.avail_out == 0);
        done += take;
    } while (rc != Z_STREAM_END);
    deflateEnd(&z);
    // Bytes that do not compress are stored as they are: the chunk may hold them.
    SecureZero(chunk, sizeof(chunk));
    return out;
}

struct TGunzip::TState {
    z_stream Z = NewStream();
};

TGunzip::TGunzip() : FState(std::make_unique<TState>())
{
    // A failed start is reported as std::bad_alloc, the only exception the header allows.
    if (inflateInit2(&FState->Z, kGzipWindow) != Z_OK)
        throw std::bad_alloc();
}

TGunzip::~TGunzip()
{
    inflateEnd(&FState->Z);
}

void TGunzip::Reset()
{
    inflateReset(&FState->Z);
    // Drops any input still pending, so NeedsInput is true until Input is called again.
    FState->Z.avail_in = 0;
    FBroken = false;
    FEnded = false;
}

void TGunzip::Input(std::string_view Packed)
{
    FState->Z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Packed.data()));
    FState->Z.avail_in = static_cast<uInt>(Packed.size());
}

bool TGunzip::NeedsInput() const
{
    return FState->Z.avail_in == 0;
}

std::size_t TGunzip::Unpack(char* Out, std::size_t Size)
{
    z_stream& z = FState->Z;
    std::size_t made = 0;
    while (made < Size && !FBroken) {
        // A finished member with input left means another member begins. With no input left the
        // loop stops and FEnded stays set, which Complete needs.
        if (FEnded) {
            if (z.avail_in == 0)
                break;
            // Another member follows; anything else after a member is damage.
            if (inflateReset(&z) != Z_OK) {
                FBroken = true;
                break;
            }
            FEnded = false;
        }
        z.next_out = reinterpret_cast<Bytef*>(Out + made);
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(Size - made, std::numeric_limits<uInt>::max()));
        const uInt before = z.avail_out;
        const int rc = inflate(&z, Z_NO_FLUSH);
        made += before - z.avail_out;
        if (rc == Z_STREAM_END)
            FEnded = true;
        else if (rc == Z_BUF_ERROR)
            break; // nothing more without more input
        else if (rc != Z_OK)
            FBroken = true;
    }
    return made;
}

bool GzipDecompress(std::string_view Data, std::string& Bytes, std::size_t MaxBytes)
{
    WipeString(Bytes);
    TGunzip gunzip;
    char chunk[kChunk];
    bool fits = true;
    // Fed in slices, so that no count overflows the decompressor's 32-bit fields.
    for (std::size_t at = 0; at < Data.size() && fits && !gunzip.Broken();) {
        const std::size_t take = std::min<std::size_t>(Data.size() - at, kChunk);
        gunzip.Input(Data.substr(at, take));
        at += take;
        for (std::size_t n = gunzip.Unpack(chunk, sizeof(chunk)); n > 0 && fits; n = gunzip.Unpack(chunk, sizeof(chunk))) {
            // With MaxBytes 100, a stream that unpacks to 150 bytes fails here, and the result is
            // wiped below.
            fits = Bytes.size() + n <= MaxBytes;
            if (fits)
                AppendWiped(Bytes, std::string_view(chunk, n));
        }
    }
    SecureZero(chunk, sizeof(chunk));
    // The result is whole only when the limit held, every member ended and no input is left over;
    // empty Data never counts.
    const bool whole = fits && gunzip.Complete() && !Data.empty();
    if (!whole)
        WipeString(Bytes);
    return whole;
}
