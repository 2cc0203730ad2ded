// Base64 (the standard alphabet with padding) for attachment bytes in export files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string EncodeBase64(std::string_view Bytes);

// Strict: only the standard alphabet, correct padding, white space (the line breaks of wrapped
// text) skipped. Fed piece by piece, so that a long text is never held whole; each Feed appends
// the bytes its characters complete to Out. Raises nothing but std::bad_alloc.
class TBase64Decoder {
public:
    // False, and nothing more is taken, at the first character that cannot continue base64 text.
    bool Feed(std::string_view Text, std::string& Out);
    // Whether the text so far ends where base64 text may end (a complete group of four).
    bool Complete() const { return !FBad && FCount == 0; }

private:
    uint32_t FGroup = 0;
    int FCount = 0;   // characters in the current group of four
    int FPadding = 0; // '=' seen; only white space may follow the group they end
    bool FBad = false;
};

// The whole text at once. False, Bytes wiped, on anything else than base64 text: a damaged
// export must not import as different bytes.
bool DecodeBase64(std::string_view Text, std::string& Bytes);
