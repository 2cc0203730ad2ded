#include "services/BreachList.h"

#include "dataproc/Hash.h"
#include "platform/Wipe.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t kDigestChars = 40;
// Longer than any line of the format (40 digits, a colon, a count, a carriage return). A longer
// line is malformed: no probe reads past this many bytes, however long the line is.
constexpr std::size_t kMaxLine = 128;

bool IsUpperHex(char C)
{
    return (C >= '0' && C <= '9') || (C >= 'A' && C <= 'F');
}

// The digest of a "HASH:COUNT" line, upper-cased; empty when the line is no such line.
std::string DigestOf(const std::string& Line)
{
    if (Line.size() < kDigestChars + 2 || Line[kDigestChars] != ':')
        return {};
    std::string digest = Line.substr(0, kDigestChars);
    for (char& c : digest) {
        if (c >= 'a' && c <= 'f')
            c = static_cast<char>(c - 'a' + 'A');
        if (!IsUpperHex(c))
            return {};
    }
    return digest;
}

[[noreturn]] void RaiseListError(const std::string& FileName, const std::string& Reason)
{
    throw EBreachListError(FileName + ": " + Reason);
}

} // namespace

TBreachList::TBreachList(const std::string& FileName) : FFileName(FileName)
{
    FHandle = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0)
        RaiseListError(FileName, std::string("cannot read the list: ") + std::strerror(errno));
    // The destructor does not run for a refused list: the handle is closed here (the window
    // may be given one list after another).
    try {
        struct stat st {};
        if (::fstat(FHandle, &st) != 0 || !S_ISREG(st.st_mode))
            RaiseListError(FileName, "the list is not a regular file");
        FSize = st.st_size;
        if (FSize > 0 && DigestOf(LineAt(0)).empty())
            RaiseBadLine(0);
    } catch (...) {
        ::close(FHandle);
        FHandle = -1;
        throw;
    }
}

TBreachList::~TBreachList()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

void TBreachList::RaiseBadLine(int64_t Offset) const
{
    RaiseListError(FFileName,
                   "the line at byte " + std::to_string(Offset) +
                       " is no HASH:COUNT line (40 hex digits of SHA-1, a colon, the count)");
}

std::size_t TBreachList::ReadAt(int64_t Offset, char* Buffer, std::size_t Size) const
{
    std::size_t done = 0;
    while (done < Size && Offset + int64_t(done) < FSize) {
        const ssize_t n = ::pread(FHandle, Buffer + done, Size - done, Offset + int64_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            RaiseListError(FFileName, std::string("cannot read the list: ") + std::strerror(errno));
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

int64_t TBreachList::LineStartFrom(int64_t Offset) const
{
    if (Offset <= 0)
        return 0;
    // The line break before Offset's line start, searched from the byte before Offset.
    char buf[kMaxLine];
    const int64_t at = Offset - 1;
    const std::size_t n = ReadAt(at, buf, sizeof(buf));
    if (const void* nl = std::memchr(buf, '\n', n))
        return at + (static_cast<const char*>(nl) - buf) + 1;
    if (at + int64_t(n) >= FSize)
        return FSize;
    RaiseListError(FFileName,
                   "the line around byte " + std::to_string(Offset) +
                       " is longer than any HASH:COUNT line (40 hex digits of SHA-1, a colon, the count)");
}

std::string TBreachList::LineAt(int64_t Offset) const
{
    char buf[kMaxLine + 1];
    const std::size_t n = ReadAt(Offset, buf, sizeof(buf));
    const void* nl = std::memchr(buf, '\n', n);
    if (nl == nullptr && Offset + int64_t(n) < FSize)
        return {}; // longer than any line of the format
    std::string line(buf, nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - buf) : n);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line.size() > kMaxLine ? std::string() : line;
}

std::optional<int64_t> TBreachList::CountOfDigest(const std::string& HexDigest) const
{
    // The least offset whose following line has a digest >= HexDigest; its line is the only one
    // that can match.
    int64_t lo = 0, hi = FSize;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        const int64_t start = LineStartFrom(mid);
        bool atOrAfter = true;
        if (start < FSize) {
            const std::string digest = DigestOf(LineAt(start));
            if (digest.empty())
                RaiseBadLine(start);
            atOrAfter = digest >= HexDigest;
        }
        if (atOrAfter)
            hi = mid;
        else
            lo = mid + 1;
    }
    const int64_t start = LineStartFrom(lo);
    if (start >= FSize)
        return std::nullopt;
    const std::string line = LineAt(start);
    const std::string digest = DigestOf(line);
    if (digest.empty())
        RaiseBadLine(start);
    if (digest != HexDigest)
        return std::nullopt;
    const std::string count = line.substr(kDigestChars + 1);
    if (count.empty() || count.size() > 18 || count.find_first_not_of("0123456789") != std::string::npos)
        RaiseBadLine(start);
    return std::stoll(count);
}

std::optional<int64_t> TBreachList::Count(std::string_view Password) const
{
    uint8_t digest[20];
    THash_SHA1::CalcBuffer(digest, Password.data(), static_cast<int>(Password.size()));
    static const char* const kHex = "0123456789ABCDEF";
    std::string hex;
    for (uint8_t b : digest) {
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
    }
    SecureZero(digest, sizeof(digest));
    return CountOfDigest(hex);
}
