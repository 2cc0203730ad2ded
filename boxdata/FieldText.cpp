/*
 * Measures UTF-8 text against fixed fields stored as code page 936, trims it to fit, and words the
 * refusal when it does not fit. Storability is tested by converting to 936 and back, first for the
 * whole text and then one code point at a time to find the first failing one. Length is the byte
 * count of the converted form. Each intermediate copy is wiped before it is dropped.
 */
#include "boxdata/FieldText.h"

#include "dataproc/AnsiText.h"
#include "platform/Wipe.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// In code page 936 a double-byte character starts with a byte in 0x81 to 0xFE, and FitText uses
// this so it never splits a pair.
bool IsLeadByte(unsigned char C)
{
    return C >= 0x81 && C <= 0xFE;
}

// A character 936 lacks comes back as "?", so the round trip differs from the input whenever any
// character cannot be stored.
bool RoundTrips(std::string_view Text)
{
    std::string ansi = Utf8ToAnsi(Text);
    std::string back = AnsiToUtf8(ansi);
    const bool same = back == Text;
    WipeString(ansi);
    WipeString(back);
    return same;
}

// Fills BadChar and BadCode with the first character that does not survive the round trip.
void FindUnstorable(std::string_view Text, TTextFit& Fit)
{
    const auto* s = reinterpret_cast<const uint8_t*>(Text.data());
    // ICU's U8_NEXT indexes with int32_t, so the scan is capped at INT32_MAX bytes.
    const auto len = static_cast<int32_t>(std::min<std::size_t>(Text.size(), std::numeric_limits<int32_t>::max()));
    int32_t i = 0;
    while (i < len) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, len, c);
        if (c < 0)
            return; // not UTF-8: BadCode stays -1
        const std::string_view one = Text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start));
        if (!RoundTrips(one)) {
            Fit.BadChar = std::string(one);
            Fit.BadCode = c;
            return;
        }
    }
}

std::string CodeOf(int32_t Code)
{
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(Code));
    return text;
}

} // namespace

std::size_t StoredByteCount(std::string_view Utf8)
{
    std::string ansi = Utf8ToAnsi(Utf8);
    const std::size_t n = ansi.size();
    WipeString(ansi);
    return n;
}

TTextFit MeasureText(std::string_view Utf8, std::size_t MaxBytes)
{
    TTextFit fit;
    fit.MaxBytes = MaxBytes;
    fit.Bytes = StoredByteCount(Utf8);
    // Unstorable takes precedence over too long, even when Bytes is also over the limit.
    if (!RoundTrips(Utf8)) {
        fit.State = tfUnstorable;
        FindUnstorable(Utf8, fit);
    } else if (fit.Bytes > MaxBytes) {
        fit.State = tfTooLong;
    }
    return fit;
}

std::string FitText(std::string_view Utf8, std::size_t MaxBytes)
{
    std::size_t bytes = 0;
    return FitText(Utf8, MaxBytes, bytes);
}

std::string FitText(std::string_view Utf8, std::size_t MaxBytes, std::size_t& StoredBytes)
{
    std::string ansi = Utf8ToAnsi(Utf8);
    StoredBytes = ansi.size();
    // Whole characters are kept until the next one would pass MaxBytes. For example, two
    // double-byte characters (4 bytes) with MaxBytes 3 keep 2 bytes, not 3. A lead byte that is
    // the last byte counts as one.
    if (ansi.size() > MaxBytes) {
        std::size_t keep = 0;
        while (keep < ansi.size()) {
            const std::size_t width = IsLeadByte(static_cast<unsigned char>(ansi[keep])) && keep + 1 < ansi.size() ? 2 : 1;
            if (keep + width > MaxBytes)
                break;
            keep += width;
        }
        // Shrinking a string leaves the old bytes in its capacity, so the cut tail is zeroed
        // first.
        SecureZero(ansi.data() + keep, ansi.size() - keep);
        ansi.resize(keep);
    }
    std::string out = AnsiToUtf8(ansi);
    WipeString(ansi);
    return out;
}

std::string FitMessage(const std::string& What, const TTextFit& Fit, bool Secret)
{
    switch (Fit.State) {
    case tfTooLong:
        return What + " is too long: it takes " + std::to_string(Fit.Bytes) + " bytes in the box, at most " +
               std::to_string(Fit.MaxBytes) + " fit (a Chinese character takes 2)";
    case tfUnstorable: {
        std::string which = "characters";
        // A Secret field is never quoted, not even one character of it, and text that is not UTF-8
        // has no character to show.
        if (!Secret)
            which = Fit.BadCode < 0 ? "bytes that are not UTF-8"
                                    : "the character " + CodeOf(Fit.BadCode) + " (" + Fit.BadChar + ")";
        return What + " holds " + which + ", which a password box cannot store (its text is code page 936)";
    }
    default:
        return {};
    }
}

std::string FitMessageZh(const std::string& Field, const TTextFit& Fit, bool Secret)
{
    switch (Fit.State) {
    case tfTooLong:
        return "“" + Field + "”最多只能保存 " + std::to_string(Fit.MaxBytes) + " 个字节（一个汉字占 2 个字节），这段文字需要 " +
               std::to_string(Fit.Bytes) + " 个字节。";
    case tfUnstorable:
        if (Secret || Fit.BadCode < 0)
            return "“" + Field + "”含有密码箱无法保存的字符。";
        return "“" + Field + "”含有密码箱无法保存的字符“" + Fit.BadChar + "”（" + CodeOf(Fit.BadCode) + "）。";
    default:
        return {};
    }
}
