#include "platform/SecureMemory.h"

#include "platform/Wipe.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZMB_SECURE_HEAP_OFF 1 // the address sanitizer sees overruns only in blocks of its own heap
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZMB_SECURE_HEAP_OFF 1
#endif
#endif

#ifndef ZMB_SECURE_HEAP_OFF
namespace {

constexpr std::size_t kMinBlock = 32;
constexpr std::size_t kMaxSmallBlock = 64 * 1024; // larger blocks are mapped one by one
constexpr std::size_t kClassCount = 12;           // 32 B .. 64 KiB in powers of two
constexpr std::size_t kChunkSize = 1024 * 1024;   // small blocks are cut from chunks of this size
constexpr std::size_t kLockCeiling = std::size_t(256) << 20;
// In front of a large block: the mapping's length and whether it is locked. Keeps the block
// aligned to 16 bytes.
struct alignas(16) TLargeHeader {
    std::size_t Length;
    std::size_t Locked;
};

struct TFreeBlock {
    TFreeBlock* Next;
};

class TSecureHeap {
public:
    void* AllocSmall(std::size_t Size)
    {
        const std::size_t c = ClassOf(Size);
        const std::lock_guard<std::mutex> guard(FMutex);
        if (TFreeBlock* b = FFree[c]) {
            FFree[c] = b->Next;
            b->Next = nullptr;
            return b;
        }
        const std::size_t block = kMinBlock << c;
        if (FChunkLeft < block) {
            FChunk = static_cast<uint8_t*>(Map(kChunkSize, nullptr));
            FChunkLeft = kChunkSize;
        }
        void* out = FChunk;
        FChunk += block;
        FChunkLeft -= block;
        return out;
    }

    void FreeSmall(void* Block, std::size_t Size) noexcept
    {
        const std::size_t c = ClassOf(Size);
        SecureZero(Block, kMinBlock << c);
        const std::lock_guard<std::mutex> guard(FMutex);
        auto* b = static_cast<TFreeBlock*>(Block);
        b->Next = FFree[c];
        FFree[c] = b;
    }

    void* AllocLarge(std::size_t Size)
    {
        const std::size_t page = PageSize();
        if (Size > std::size_t(-1) - sizeof(TLargeHeader) - page)
            throw std::bad_alloc();
        const std::size_t length = (Size + sizeof(TLargeHeader) + page - 1) / page * page;
        bool locked = false;
        auto* header = static_cast<TLargeHeader*>(Map(length, &locked));
        header->Length = length;
        header->Locked = locked ? 1 : 0;
        return header + 1;
    }

    void FreeLarge(void* Block, std::size_t Size) noexcept
    {
        auto* header = static_cast<TLargeHeader*>(Block) - 1;
        SecureZero(Block, Size);
        const std::size_t length = header->Length;
        if (header->Locked != 0) {
            const std::lock_guard<std::mutex> guard(FMutex);
            FLocked -= length;
        }
        ::munmap(header, length); // also lets go of the lock
    }

    std::size_t Locked() noexcept
    {
        const std::lock_guard<std::mutex> guard(FMutex);
        return FLocked;
    }

private:
    static std::size_t ClassOf(std::size_t Size) noexcept
    {
        std::size_t c = 0;
        while ((kMinBlock << c) < Size)
            ++c;
        return c;
    }

    static std::size_t PageSize() noexcept
    {
        static const std::size_t size = std::size_t(::sysconf(_SC_PAGESIZE));
        return size;
    }

    static std::size_t LockBudget() noexcept
    {
        rlimit limit {};
        if (::getrlimit(RLIMIT_MEMLOCK, &limit) != 0)
            return 0;
        return limit.rlim_cur == RLIM_INFINITY ? kLockCeiling : std::min<std::size_t>(limit.rlim_cur, kLockCeiling);
    }

    // Fresh pages, kept out of core files and, within the budget, locked. Locked tells whether
    // they were; null means the caller holds FMutex already (a chunk) and the lock count is
    // kept here alone.
    void* Map(std::size_t Length, bool* Locked)
    {
        void* p = ::mmap(nullptr, Length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        (void)::madvise(p, Length, MADV_DONTDUMP);
        std::unique_lock<std::mutex> guard(FMutex, std::defer_lock);
        if (Locked != nullptr)
            guard.lock();
        const bool locked = FLocked + Length <= LockBudget() && ::mlock(p, Length) == 0;
        if (locked)
            FLocked += Length;
        if (Locked != nullptr)
            *Locked = locked;
        return p;
    }

    std::mutex FMutex;
    std::array<TFreeBlock*, kClassCount> FFree {};
    uint8_t* FChunk = nullptr;
    std::size_t FChunkLeft = 0;
    std::size_t FLocked = 0;
};

TSecureHeap& Heap()
{
    // Never destroyed: blocks may be given back while other static objects go.
    static TSecureHeap* heap = new TSecureHeap;
    return *heap;
}

} // namespace
#endif

void* SecureAlloc(std::size_t Size)
{
#ifdef ZMB_SECURE_HEAP_OFF
    void* p = std::malloc(Size == 0 ? 1 : Size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
#else
    return Size <= kMaxSmallBlock ? Heap().AllocSmall(Size) : Heap().AllocLarge(Size);
#endif
}

void SecureFree(void* Block, std::size_t Size) noexcept
{
    if (Block == nullptr)
        return;
#ifdef ZMB_SECURE_HEAP_OFF
    SecureZero(Block, Size);
    std::free(Block);
#else
    if (Size <= kMaxSmallBlock)
        Heap().FreeSmall(Block, Size);
    else
        Heap().FreeLarge(Block, Size);
#endif
}

std::size_t SecureLockedBytes() noexcept
{
#ifdef ZMB_SECURE_HEAP_OFF
    return 0;
#else
    return Heap().Locked();
#endif
}

bool SecureHeapInUse() noexcept
{
#ifdef ZMB_SECURE_HEAP_OFF
    return false;
#else
    return true;
#endif
}
