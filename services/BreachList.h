// A local list of breached passwords in the published "ordered by hash" text format: one line
// per password, "SHA1:COUNT" with the SHA-1 digest in 40 upper-case hex digits, lines sorted by
// digest (CR LF or LF line ends). It is searched in place by bisection over byte offsets, so a
// list of any size costs a few reads per password and no memory; a probe reads one line's worth
// of bytes at most, so an over-long line is malformed rather than slow.
#pragma once

#include "platform/Exception.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The list cannot be read or is no such list; the message is "FILE: reason".
class EBreachListError : public EFileError {
public:
    using EFileError::EFileError;
};

class TBreachList {
public:
    // Opens the list; raises EBreachListError naming the file when it cannot be read or its
    // first line is no HASH:COUNT.
    explicit TBreachList(const std::string& FileName);
    ~TBreachList();
    TBreachList(const TBreachList&) = delete;
    TBreachList& operator=(const TBreachList&) = delete;

    // How often the password occurs in the list; nothing when it does not. Raises
    // EBreachListError for a line that is no HASH:COUNT.
    std::optional<int64_t> Count(std::string_view Password) const;
    // The same for a digest in upper-case hex.
    std::optional<int64_t> CountOfDigest(const std::string& HexDigest) const;

private:
    // Up to Size bytes at Offset (fewer at the end of the file). Raises EBreachListError.
    std::size_t ReadAt(int64_t Offset, char* Buffer, std::size_t Size) const;
    // The start of the first line that starts at or after Offset (the file's size at the end).
    // Raises EBreachListError when Offset lies in a line longer than the format's lines.
    int64_t LineStartFrom(int64_t Offset) const;
    // The line starting at Offset without its line end; empty when it is longer than the
    // format's lines.
    std::string LineAt(int64_t Offset) const;
    [[noreturn]] void RaiseBadLine(int64_t Offset) const;

    std::string FFileName;
    int FHandle = -1;
    int64_t FSize = 0;
};
