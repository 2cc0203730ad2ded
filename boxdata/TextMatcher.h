// The search's occurrence test: a substring test after both texts are folded by width (the
// full-width forms of letters, digits and punctuation and the ideographic space as their ASCII
// forms, half-width katakana as the usual ones) and upper-cased with the user's locale rules:
// "ａｂｃ", "abc" and "ＡＢＣ" find each other. The search text is prepared once and tested
// against many stored fields.
// Nothing here raises but memory exhaustion. Made on one thread, a matcher may then be tested
// against from many at once (its tests change nothing).
#pragma once

#include <string>
#include <string_view>

class TTextMatcher {
public:
    explicit TTextMatcher(std::string_view SearchTextUtf8);

    // An empty search text matches nothing.
    bool Empty() const { return FNeedle.empty(); }
    // Tests stored code-page-936 bytes.
    bool FoundInAnsi(std::string_view Ansi) const;
    // Tests UTF-8 text.
    bool FoundInUtf8(std::string_view Utf8) const;
    // Tests text made by Fold; the same answer FoundInAnsi gives for the stored bytes.
    bool FoundInFolded(std::u16string_view Folded) const;

    // Stored code-page-936 bytes decoded and upper-cased as the tests compare them, so that
    // many searches can test them without decoding them again.
    static std::u16string Fold(std::string_view Ansi);
    // Fold's text appended to Out when Ansi is plain ASCII, whose folding is then byte by byte
    // (Out grows by exactly Ansi.size()); false, and nothing appended, for any other text.
    static bool AppendFoldedAscii(std::string_view Ansi, std::u16string& Out);

private:
    bool FoundInUtf16(const std::u16string& Text) const;

    bool FoundInAsciiRuns(std::string_view Ansi) const;

    std::u16string FNeedle;      // upper-cased search text
    std::string FAsciiNeedle;    // the same, when it is plain ASCII and ASCII folding is exact
    // The ASCII needle is printable, so it can only match inside the stored text's runs of
    // ASCII characters and characters that fold to ASCII by width: no other character the code
    // page holds upper-cases to ASCII letters.
    bool FRunsOnly = false;
};
