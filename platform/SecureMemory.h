// Memory for secrets: passwords, keys, deciphered records and blobs, attachment contents. Its
// pages are kept out of core files (MADV_DONTDUMP) and, as far as the process's limit on locked
// memory allows, out of swap (mlock); every block is wiped before it is given back. Small blocks
// come from pages kept for this purpose, large ones are mapped one by one. Any thread.
#pragma once

#include <cstddef>
#include <new>

// A block of at least Size bytes, aligned for any type (Size 0 gives a valid block too). Raises
// std::bad_alloc.
void* SecureAlloc(std::size_t Size);
// Wipes and gives back a block of SecureAlloc; Size is the size it was asked for. A null Block
// is ignored. Never raises.
void SecureFree(void* Block, std::size_t Size) noexcept;

// Bytes of secure memory locked against swapping now; they never exceed the process's limit on
// locked memory, nor 256 MiB. Never raises.
std::size_t SecureLockedBytes() noexcept;
// Whether blocks come from the secure pages: not in a build with the address sanitizer, which
// sees overruns only in blocks of its own heap (they are still wiped). Never raises.
bool SecureHeapInUse() noexcept;

// A fixed array of Count values in secure memory, for a key schedule or a block of secrets; its
// bytes start as zeros and are wiped when it goes. Making one raises std::bad_alloc.
template <class T>
class TSecureArray {
public:
    explicit TSecureArray(std::size_t Count) : FCount(Count)
    {
        if (Count > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        FData = static_cast<T*>(SecureAlloc(Count * sizeof(T)));
        for (std::size_t i = 0; i < Count; ++i)
            new (FData + i) T();
    }
    ~TSecureArray() { SecureFree(FData, FCount * sizeof(T)); }
    TSecureArray(const TSecureArray&) = delete;
    TSecureArray& operator=(const TSecureArray&) = delete;

    T* get() const noexcept { return FData; }
    std::size_t size() const noexcept { return FCount; }

private:
    T* FData;
    std::size_t FCount;
};

// For containers of secrets, e.g. std::vector<uint8_t, TSecureAllocator<uint8_t>>. allocate
// raises std::bad_alloc.
template <class T>
struct TSecureAllocator {
    using value_type = T;

    TSecureAllocator() noexcept = default;
    template <class U>
    TSecureAllocator(const TSecureAllocator<U>&) noexcept {}

    T* allocate(std::size_t Count)
    {
        if (Count > std::size_t(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(SecureAlloc(Count * sizeof(T)));
    }
    void deallocate(T* Block, std::size_t Count) noexcept { SecureFree(Block, Count * sizeof(T)); }

    template <class U>
    bool operator==(const TSecureAllocator<U>&) const noexcept { return true; }
};
