// Secrets live in pages kept out of core files and, within the limit, out of swap, and what a
// block held is gone once it is given back.
#include "platform/SecretString.h"
#include "platform/SecureMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

// The VmFlags of the mapping of /proc/self/smaps that holds Address.
std::string MappingFlags(const void* Address)
{
    const auto at = reinterpret_cast<uintptr_t>(Address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(' ') != std::string::npos &&
            line.find(':') > line.find(' '))
            inside = at >= from && at < to;
        else if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return "";
}

TEST(SecureMemory, BlocksAreKeptOutOfCoreFilesAndLockedWithinTheLimit)
{
    if (!SecureHeapInUse())
        GTEST_SKIP() << "the address sanitizer's build keeps secrets in its own heap";
    rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_MEMLOCK, &limit), 0);
    const std::size_t budget = std::min<std::size_t>(limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : limit.rlim_cur,
                                                     std::size_t(256) << 20);
    for (const std::size_t size : {std::size_t(40), std::size_t(5000), std::size_t(1) << 20}) {
        const std::size_t before = SecureLockedBytes();
        void* block = SecureAlloc(size);
        std::memset(block, 0x5A, size);
        const std::string flags = MappingFlags(block);
        EXPECT_NE(flags.find(" dd"), std::string::npos) << size << ": " << flags;
        const bool locked = flags.find(" lo") != std::string::npos;
        if (budget >= (std::size_t(4) << 20)) {
            EXPECT_TRUE(locked) << size << ": " << flags;
        }
        if (size > 65536 && locked) {
            EXPECT_GE(SecureLockedBytes(), before + size);
        }
        EXPECT_LE(SecureLockedBytes(), budget);
        SecureFree(block, size);
        if (size > 65536) {
            EXPECT_EQ(SecureLockedBytes(), before) << "a large block's lock goes with it";
        }
    }
}

TEST(SecureMemory, AGivenBackBlockHoldsNothingOfItsSecret)
{
    if (!SecureHeapInUse())
        GTEST_SKIP() << "the address sanitizer's build keeps secrets in its own heap";
    for (const std::size_t size : {std::size_t(1), std::size_t(100), std::size_t(65536)}) {
        auto* first = static_cast<uint8_t*>(SecureAlloc(size));
        std::memset(first, 0xAB, size);
        SecureFree(first, size);
        // The same class of block comes back first: it must be blank.
        auto* again = static_cast<uint8_t*>(SecureAlloc(size));
        EXPECT_EQ(again, first) << size;
        EXPECT_EQ(std::vector<uint8_t>(again, again + size), std::vector<uint8_t>(size, 0)) << size;
        SecureFree(again, size);
    }
}

TEST(SecureMemory, ContainersAndArraysGrowAndShrinkOverIt)
{
    std::vector<uint8_t, TSecureAllocator<uint8_t>> bytes;
    for (int i = 0; i < 300000; ++i)
        bytes.push_back(uint8_t(i));
    for (int i = 0; i < 300000; i += 4099)
        ASSERT_EQ(bytes[std::size_t(i)], uint8_t(i));
    bytes.clear();
    bytes.shrink_to_fit();
    const TSecureArray<uint64_t> schedule(521);
    EXPECT_EQ(schedule.size(), 521u);
    for (std::size_t i = 0; i < schedule.size(); ++i)
        ASSERT_EQ(schedule.get()[i], 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(schedule.get()) % alignof(uint64_t), 0u);
}

// Passwords and file contents live in the secure pages whatever their length, also after they
// were copied, moved into a vector that grew, or appended to; a short one never sits in the
// object itself, where a vector's growth would leave it behind unwiped.
TEST(SecureMemory, SecretStringsKeepEveryByteInIt)
{
    if (!SecureHeapInUse())
        GTEST_SKIP() << "the address sanitizer's build keeps secrets in its own heap";
    const auto inSecurePages = [](const TSecretString& S) {
        const auto* object = reinterpret_cast<const char*>(&S);
        return (S.data() < object || S.data() >= object + sizeof(S)) &&
               MappingFlags(S.data()).find(" dd") != std::string::npos;
    };
    std::vector<TSecretString> secrets;
    for (const std::string& text : {std::string(), std::string("a"), std::string("pw-12345"), std::string(40, 'x')})
        secrets.emplace_back(text);
    for (int i = 0; i < 40; ++i)
        secrets.push_back(secrets[std::size_t(i % 4)]);
    TSecretString grown("ab");
    for (int i = 0; i < 100; ++i)
        grown.Append("cd", 2);
    secrets.push_back(std::move(grown));
    for (const TSecretString& s : secrets)
        EXPECT_TRUE(inSecurePages(s)) << s.size();
    EXPECT_EQ(secrets.back().size(), 202u);
    EXPECT_EQ(secrets[6].str(), "pw-12345");
    EXPECT_TRUE(grown.empty());
}

} // namespace
