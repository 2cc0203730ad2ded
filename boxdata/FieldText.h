// Whether a text fits a fixed field of a box, and the words every way in (the window, the tool,
// import) uses to refuse one that does not. Stored text is code page 936 in fields of fixed
// width: the data layer would cut a longer value (even inside a character) and turn characters
// 936 lacks into "?", both without notice, so callers measure first. Nothing here raises but
// memory exhaustion; any thread.
#pragma once

#include "boxdata/StoredRecords.h"

#include <cstddef>
#include <string>
#include <string_view>

enum TTextFitState {
    tfFits,       // storable and within the limit
    tfTooLong,    // storable, but more bytes than the field holds
    tfUnstorable, // a character code page 936 cannot hold, or bytes that are not UTF-8
};

struct TTextFit {
    TTextFitState State = tfFits;
    std::size_t Bytes = 0;    // bytes the text takes in the box (unstorable characters count as "?")
    std::size_t MaxBytes = 0; // the limit it was measured against
    // For tfUnstorable: the first character that cannot be stored, as UTF-8 ("" when the text is
    // not UTF-8), and its code point (-1 when not UTF-8).
    std::string BadChar;
    int32_t BadCode = -1;
};

// The most text bytes a field holds (its array size minus the terminating zero).
constexpr std::size_t FieldMaxBytes(TStoredText Field)
{
    return static_cast<std::size_t>(Field.Size - 1);
}

// Bytes Utf8 takes in the box's encoding.
std::size_t StoredByteCount(std::string_view Utf8);
// Measures Utf8 against MaxBytes (SIZE_MAX: storable at all, any length).
TTextFit MeasureText(std::string_view Utf8, std::size_t MaxBytes);
// The longest start of Utf8 whose stored form fits MaxBytes, cut between characters (the data
// layer would keep half a double-byte character). Characters 936 lacks come back as "?".
std::string FitText(std::string_view Utf8, std::size_t MaxBytes);
// The same, also answering in StoredBytes what the whole of Utf8 takes (StoredByteCount) from the
// one conversion.
std::string FitText(std::string_view Utf8, std::size_t MaxBytes, std::size_t& StoredBytes);

// The tool's words (English), naming the field What: "What is too long: it takes N bytes in the
// box, at most M fit (a Chinese character takes 2)", or "What holds the character U+XXXX (c),
// which a password box cannot store (its text is code page 936)"; a Secret text's character is
// not shown. Empty for tfFits.
std::string FitMessage(const std::string& What, const TTextFit& Fit, bool Secret = false);
// The window's words (Chinese), naming the field by its label Field: "Field最多 M 个字节（一个汉字
// 占 2 个字节），……". Empty for tfFits.
std::string FitMessageZh(const std::string& Field, const TTextFit& Fit, bool Secret = false);
