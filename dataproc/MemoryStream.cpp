/*
 * Keeps bytes in one secure block of FCapacity bytes, of which the first FSize hold content, while
 * FPosition may lie past FSize. Write, SetSize and Reserve enlarge the block through Grow, and
 * Clear releases it.
 */
#include "dataproc/MemoryStream.h"

#include "platform/SecureMemory.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

TMemoryStream::~TMemoryStream()
{
    Clear();
}

void TMemoryStream::Clear()
{
    SecureFree(FData, static_cast<std::size_t>(FCapacity)); // wipes
    FData = nullptr;
    FSize = FCapacity = FPosition = 0;
}

void TMemoryStream::Grow(int64_t MinCapacity)
{
    if (MinCapacity <= FCapacity)
        return;
    // Grows by at least half and rounds up to a multiple of 256: a capacity of 1000 needing 1001
    // becomes 1500, then 1536.
    int64_t capacity = std::max<int64_t>(MinCapacity, FCapacity + FCapacity / 2);
    capacity = (capacity + 255) & ~int64_t(255);
    // A fresh block rather than realloc, so the old bytes are wiped before they are released.
    auto* data = static_cast<uint8_t*>(SecureAlloc(static_cast<std::size_t>(capacity)));
    if (FData != nullptr) {
        // Only the FSize content bytes are copied.
        std::memcpy(data, FData, static_cast<std::size_t>(FSize));
        SecureFree(FData, static_cast<std::size_t>(FCapacity));
    }
    FData = data;
    FCapacity = capacity;
}

void TMemoryStream::Reserve(int64_t Bytes)
{
    Grow(Bytes);
}

void TMemoryStream::Swap(TMemoryStream& Other) noexcept
{
    // Only members are exchanged; nothing is allocated, copied or wiped.
    std::swap(FData, Other.FData);
    std::swap(FSize, Other.FSize);
    std::swap(FCapacity, Other.FCapacity);
    std::swap(FPosition, Other.FPosition);
}

void TMemoryStream::SetSize(int64_t NewSize)
{
    if (NewSize < 0)
        NewSize = 0;
    if (NewSize > FSize) {
        Grow(NewSize);
        std::memset(FData + FSize, 0, static_cast<std::size_t>(NewSize - FSize));
    } else if (NewSize < FSize) {
        SecureZero(FData + NewSize, static_cast<std::size_t>(FSize - NewSize));
    }
    FSize = NewSize;
    if (FPosition > FSize)
        FPosition = FSize;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count)
{
    // A position at or past the end reads nothing.
    if (Count <= 0 || FPosition >= FSize)
        return 0;
    const int64_t n = std::min(Count, FSize - FPosition);
    std::memcpy(Buffer, FData + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count)
{
    if (Count <= 0)
        return 0;
    const int64_t end = FPosition + Count;
    if (end > FCapacity)
        Grow(end);
    // A write after seeking past the end zero-fills the gap: with size 10 and position 20, writing
    // 5 bytes puts zeros at 10 to 19 and makes the size 25.
    if (FPosition > FSize)
        std::memset(FData + FSize, 0, static_cast<std::size_t>(FPosition - FSize));
    std::memmove(FData + FPosition, Buffer, static_cast<std::size_t>(Count));
    FPosition = end;
    if (end > FSize)
        FSize = end;
    return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin)
{
    int64_t base = 0;
    if (Origin == soCurrent)
        base = FPosition;
    else if (Origin == soEnd)
        base = FSize;
    const int64_t pos = base + Offset;
    // Only the lower bound is clamped; a Read past the end returns 0.
    FPosition = pos < 0 ? 0 : pos;
    return FPosition;
}
