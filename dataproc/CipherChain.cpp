/*
 * Implements the piece-wise chained cipher. Put first tops up and codes a block held back from the
 * last piece, then codes the piece's whole blocks in place and keeps the remainder; Finish codes
 * that remainder once as the tail.
 */
#include "dataproc/CipherChain.h"

#include "platform/Exception.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <climits>
#include <cstring>

TCipherChain::TCipherChain(int BlockSize, const uint8_t* Start, TCodeFn Code)
    : FBlockSize(BlockSize), FFeedback(std::size_t(std::clamp(BlockSize, 1, 64))),
      FHeld(std::size_t(std::clamp(BlockSize, 1, 64))), FCode(std::move(Code))
{
    // The clamps above let the arrays be made before this check throws for an out-of-range size.
    if (BlockSize < 1 || BlockSize > 64)
        throw Exception("Unsupported cipher block size " + std::to_string(BlockSize));
    std::memcpy(FFeedback.get(), Start, FFeedback.size());
}

TCipherChain::~TCipherChain() = default; // the secure arrays wipe themselves

void TCipherChain::Put(uint8_t* Data, int64_t Size, const TPieceSink& Out)
{
    if (Size <= 0)
        return;
    const int b = FBlockSize;
    if (FHeldCount > 0) {
        // With b = 8, five held bytes and a 20-byte piece, 3 bytes complete the held block, 16 are
        // coded whole and 1 is held back.
        const int take = static_cast<int>(std::min<int64_t>(b - FHeldCount, Size));
        std::memcpy(FHeld.get() + FHeldCount, Data, static_cast<std::size_t>(take));
        FHeldCount += take;
        Data += take;
        Size -= take;
        if (FHeldCount < b)
            return;
        FCode(FHeld.get(), b, FFeedback.get());
        Out(FHeld.get(), b);
        SecureZero(FHeld.get(), FHeld.size());
        FHeldCount = 0;
    }
    const int64_t whole = Size - Size % b;
    // The cipher counts bytes in an int: big pieces are coded in parts of whole blocks.
    const int64_t maxPart = (INT_MAX / 2) - (INT_MAX / 2) % b;
    for (int64_t done = 0; done < whole;) {
        const int64_t n = std::min(whole - done, maxPart);
        FCode(Data + done, static_cast<int>(n), FFeedback.get());
        Out(Data + done, n);
        done += n;
    }
    FHeldCount = static_cast<int>(Size - whole);
    std::memcpy(FHeld.get(), Data + whole, static_cast<std::size_t>(FHeldCount));
}

void TCipherChain::Finish(const TPieceSink& Out)
{
    if (FHeldCount == 0)
        return;
    const int n = FHeldCount;
    FHeldCount = 0;
    // Fewer than b bytes are coded here, so the mode's tail rule applies only at the end of the
    // run.
    FCode(FHeld.get(), n, FFeedback.get());
    Out(FHeld.get(), n);
    SecureZero(FHeld.get(), FHeld.size());
}
