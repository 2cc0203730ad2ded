// Looks for copies of a secret in the memory of a running process (this one or a child): every
// readable mapping listed in /proc/PID/maps, read through /proc/PID/mem. The secret is passed
// shifted by one (each byte + 1), so that the scanner, when it scans its own process, holds no
// plain copy of it that it would then find. Both the bytes themselves and their UTF-16 form (one
// zero byte after each, as a QString holds ASCII) count. A freed copy loses its first bytes to the
// allocator's bookkeeping, so a test looks for the end of a long secret: that finds the copies
// freed without being wiped too. Reading another process's memory needs the rights of a debugger
// (the tests run as root, or on their own children).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

struct TSecretCopy {
    uint64_t Address = 0;
    bool Utf16 = false;
    std::string Mapping; // the line of /proc/PID/maps it lies in
};

// The plain secret from its shifted form, for the tests that must type or pipe it.
inline std::string UnshiftSecret(const std::string& Shifted)
{
    std::string plain = Shifted;
    for (char& c : plain)
        c = static_cast<char>(c - 1);
    return plain;
}

namespace SecretScanDetail {

// Whether Data at Pos holds the secret (shifted by one in Shifted) with Step bytes per character.
inline bool MatchesAt(const unsigned char* Data, std::size_t Size, std::size_t Pos, const std::string& Shifted,
                      std::size_t Step)
{
    if (Pos + Shifted.size() * Step > Size)
        return false;
    for (std::size_t k = 0; k < Shifted.size(); ++k) {
        if (Data[Pos + k * Step] != static_cast<unsigned char>(Shifted[k] - 1))
            return false;
        if (Step == 2 && Data[Pos + k * 2 + 1] != 0)
            return false;
    }
    return true;
}

} // namespace SecretScanDetail

// Every copy found in Pid's memory (0: this process). The scanner's own buffer lies in a mapping
// of its own, which is skipped.
inline std::vector<TSecretCopy> FindSecretCopies(pid_t Pid, const std::string& Shifted)
{
    using namespace SecretScanDetail;
    const std::string proc = Pid == 0 ? std::string("/proc/self") : "/proc/" + std::to_string(Pid);
    constexpr std::size_t kChunk = 1 << 20;
    void* mapped = ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return {{0, false, "mmap failed"}};
    auto* buffer = static_cast<unsigned char*>(mapped);
    const uint64_t ownStart = reinterpret_cast<uintptr_t>(mapped);

    std::vector<std::string> lines;
    {
        std::ifstream maps(proc + "/maps");
        std::string line;
        while (std::getline(maps, line))
            lines.push_back(line);
    }
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<TSecretCopy> found;
    if (mem < 0) {
        found.push_back({0, false, "cannot open " + proc + "/mem"});
        ::munmap(mapped, kChunk);
        return found;
    }
    const unsigned char first = static_cast<unsigned char>(Shifted.empty() ? 0 : Shifted[0] - 1);
    const std::size_t overlap = Shifted.size() * 2;
    for (const std::string& line : lines) {
        std::istringstream fields(line);
        std::string range, perms;
        fields >> range >> perms;
        if (perms.empty() || perms[0] != 'r' || line.find("[vvar") != std::string::npos)
            continue;
        const std::size_t dash = range.find('-');
        const uint64_t start = std::stoull(range.substr(0, dash), nullptr, 16);
        const uint64_t end = std::stoull(range.substr(dash + 1), nullptr, 16);
        for (uint64_t at = start; at < end;) {
            if (at >= ownStart && at < ownStart + kChunk) {
                at = ownStart + kChunk; // the scanner's own buffer (the kernel may have merged its mapping)
                continue;
            }
            uint64_t stop = end;
            if (at < ownStart && ownStart < stop)
                stop = ownStart;
            const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kChunk, stop - at));
            const ssize_t got = ::pread(mem, buffer, want, static_cast<off_t>(at));
            if (got <= 0)
                break; // a mapping that cannot be read (a guard page) is left out
            const auto size = static_cast<std::size_t>(got);
            const bool last = size < want || at + size >= stop;
            // The next piece starts a little earlier, so a copy across the border is counted
            // there, once.
            const std::size_t limit = last || size <= overlap ? size : size - overlap;
            for (std::size_t pos = 0; pos < limit; ++pos) {
                const void* next = std::memchr(buffer + pos, first, limit - pos);
                if (next == nullptr)
                    break;
                pos = static_cast<std::size_t>(static_cast<const unsigned char*>(next) - buffer);
                for (const std::size_t step : {std::size_t{1}, std::size_t{2}})
                    if (MatchesAt(buffer, size, pos, Shifted, step))
                        found.push_back({at + pos, step == 2, line});
            }
            if (size < want)
                break;
            at += limit;
        }
    }
    ::close(mem);
    ::munmap(mapped, kChunk);
    return found;
}
