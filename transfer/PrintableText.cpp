/*
 * Makes any bytes safe to print by decoding them one UTF-8 character at a time with ICU's U8_NEXT,
 * and writing control characters and ill-formed bytes as "\x" escapes while copying every other
 * character's bytes unchanged.
 */
#include "transfer/PrintableText.h"

#include <unicode/utf8.h>

#include <cstdint>

std::string Printable(std::string_view Text, bool Multiline)
{
    static const char* const kHex = "0123456789abcdef";
    const auto escape = [](std::string& Out, unsigned Byte) {
        Out += "\\x";
        Out += kHex[(Byte >> 4) & 15];
        Out += kHex[Byte & 15];
    };
    std::string out;
    out.reserve(Text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(Text.data());
    const int32_t len = static_cast<int32_t>(Text.size());
    int32_t i = 0;
    while (i < len) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, len, c);
        // A negative c marks an ill-formed sequence: each byte U8_NEXT consumed is escaped on its
        // own, and decoding resumes right after them.
        if (c < 0) {
            for (int32_t k = start; k < i; ++k)
                escape(out, s[k]);
            continue;
        }
        // A carriage return is kept only when a line feed follows it, so a lone "\r", which would
        // send the cursor back over the row, is escaped even in Multiline.
        const bool keep = Multiline && (c == '\n' || c == '\t' || (c == '\r' && i < len && s[i] == '\n'));
        if ((c < 0x20 || (c >= 0x7F && c <= 0x9F)) && !keep)
            escape(out, static_cast<unsigned>(c));
        else
            out.append(Text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    }
    return out;
}

std::string CountedText(std::size_t N, std::string_view One, std::string_view Many)
{
    return std::to_string(N) + " " + std::string(N == 1 ? One : Many);
}
