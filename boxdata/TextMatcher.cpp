#include "boxdata/TextMatcher.h"

#include "dataproc/AnsiText.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <unicode/uloc.h>
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace {

bool IsWideForm(char16_t c)
{
    return c == 0x3000 || (c >= 0xFF01 && c <= 0xFFEE);
}

// The one-step width mapping of a character of the Halfwidth and Fullwidth Forms block that does
// not map to ASCII: half-width katakana and hangul, the wide currency signs (U+FFE3 becomes the
// macron U+00AF, not the space and combining macron that full NFKC makes of it, which would put
// an ASCII space into the text). A character without one stays.
void AppendNarrowOrWide(char16_t C, std::u16string& Out)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfkc = unorm2_getNFKCInstance(&status);
    const int32_t type = u_getIntPropertyValue(C, UCHAR_DECOMPOSITION_TYPE);
    UChar mapped[8];
    const int32_t n = U_SUCCESS(status) && (type == U_DT_WIDE || type == U_DT_NARROW)
                          ? unorm2_getRawDecomposition(nfkc, C, mapped, 8, &status)
                          : -1;
    if (n > 0 && U_SUCCESS(status))
        Out.append(reinterpret_cast<const char16_t*>(mapped), static_cast<std::size_t>(n));
    else
        Out += C;
}

// Composes what the half-width voiced sound marks left apart (a katakana and U+3099) as NFC does.
std::u16string Composed(const std::u16string& Text)
{
    UErrorCode status = U_ZERO_ERROR;
    const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
    std::u16string out(Text.size() + 4, u'\0');
    const int32_t n = U_SUCCESS(status) ? unorm2_normalize(nfc, reinterpret_cast<const UChar*>(Text.data()),
                                                           static_cast<int32_t>(Text.size()),
                                                           reinterpret_cast<UChar*>(out.data()),
                                                           static_cast<int32_t>(out.size()), &status)
                                        : 0;
    if (U_FAILURE(status))
        return Text;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Text typed in either width finds the other: the full-width forms of ASCII (U+FF01..U+FF5E) and
// the ideographic space become ASCII, the other forms of the Halfwidth and Fullwidth Forms block
// their one-step width mapping (half-width katakana as the usual ones). Other characters stay.
// The text given is wiped when a new one is made (it may hold a comment's secrets).
std::u16string FoldWidth(std::u16string Text)
{
    if (std::none_of(Text.begin(), Text.end(), IsWideForm))
        return Text;
    std::u16string out;
    out.reserve(Text.size());
    bool voiced = false;
    for (const char16_t c : Text) {
        if (c == 0x3000)
            out += u' ';
        else if (c >= 0xFF01 && c <= 0xFF5E)
            out += static_cast<char16_t>(c - 0xFEE0);
        else if (c >= 0xFF5F && c <= 0xFFEE) {
            voiced = voiced || c == 0xFF9E || c == 0xFF9F;
            AppendNarrowOrWide(c, out);
        } else
            out += c;
    }
    WipeString(Text);
    if (!voiced)
        return out;
    std::u16string composed = Composed(out);
    WipeString(out);
    return composed;
}

// For each double-byte character of the code page (lead byte << 8 | trail byte), the ASCII
// character it folds to by width, or 0. Found by decoding every pair once (a few milliseconds),
// so the table is the converter's own.
const std::array<char, 65536>& WideAsciiTable()
{
    static const std::unique_ptr<std::array<char, 65536>> table = [] {
        auto t = std::make_unique<std::array<char, 65536>>();
        t->fill(0);
        for (int lead = 0x81; lead <= 0xFE; ++lead)
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const std::u16string u = AnsiToUtf16(std::string_view(pair, 2));
                if (u.size() == 1 && IsWideForm(u[0])) {
                    const std::u16string folded = FoldWidth(u);
                    if (folded.size() == 1 && folded[0] < 0x80)
                        (*t)[std::size_t(lead << 8 | trail)] = static_cast<char>(folded[0]);
                }
            }
        return t;
    }();
    return *table;
}

std::u16string ToUpper(const std::u16string& Text)
{
    if (Text.empty())
        return Text;
    // Upper-casing can lengthen a text (ß becomes SS); retry once with the size asked for.
    std::u16string out(Text.size() + 8, u'\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t n = u_strToUpper(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                                       reinterpret_cast<const UChar*>(Text.data()), static_cast<int32_t>(Text.size()),
                                       nullptr, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR) {
            out.assign(static_cast<std::size_t>(n), u'\0');
            continue;
        }
        if (U_FAILURE(status))
            return Text;
        out.resize(static_cast<std::size_t>(n));
        return out;
    }
    return Text;
}

bool IsAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain ASCII folding equals the locale's own except where the locale treats i and I apart.
bool AsciiFoldingIsExact()
{
    char language[16] = {};
    UErrorCode status = U_ZERO_ERROR;
    uloc_getLanguage(nullptr, language, sizeof(language), &status);
    return std::strcmp(language, "tr") != 0 && std::strcmp(language, "az") != 0 && std::strcmp(language, "lt") != 0;
}

// Whether a character the code page holds upper-cases to ASCII: in Unicode only ß, ı, ŉ, ſ, ǰ,
// ẖ..ẚ and the Latin ligatures do, and none of them is in the code page. Checked once, so that a
// converter that held one would only cost the shortcut.
bool CodePageHoldsCharsUpperCasedToAscii()
{
    static const bool holds = [] {
        for (const char* c : {"ß", "ı", "ŉ", "ſ", "ǰ", "ẖ", "ẗ", "ẘ", "ẙ", "ẚ", "ﬀ", "ﬁ", "ﬂ", "ﬃ", "ﬄ", "ﬅ", "ﬆ"})
            if (Utf8ToAnsi(c) != "?")
                return true;
        return false;
    }();
    return holds;
}

bool IsPrintableAscii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
}

// A byte that may follow a double-byte lead byte; after any other the lead stands alone and the
// byte is read again, as the code page converter does.
bool IsTrailByte(unsigned char c)
{
    return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

char UpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

TTextMatcher::TTextMatcher(std::string_view SearchTextUtf8)
{
    const std::u16string narrow = FoldWidth(Utf8ToUtf16(SearchTextUtf8));
    FNeedle = ToUpper(narrow);
    const bool ascii = std::all_of(narrow.begin(), narrow.end(), [](char16_t c) { return c < 0x80; });
    if (!FNeedle.empty() && ascii && AsciiFoldingIsExact()) {
        FAsciiNeedle.reserve(narrow.size());
        for (char16_t c : narrow)
            FAsciiNeedle += UpperAscii(static_cast<char>(c));
        FRunsOnly = IsPrintableAscii(FAsciiNeedle) && !CodePageHoldsCharsUpperCasedToAscii();
    }
}

bool TTextMatcher::FoundInAsciiRuns(std::string_view Ansi) const
{
    // The stored text as the needle sees it: ASCII, and double-byte characters that fold to ASCII
    // by width, in runs; any other character ends a run. Runs are short, so each is gathered.
    const std::array<char, 65536>& wide = WideAsciiTable();
    thread_local std::string run;
    const auto matches = [this]() {
        return run.size() >= FAsciiNeedle.size() &&
               std::search(run.begin(), run.end(), FAsciiNeedle.begin(), FAsciiNeedle.end(),
                           [](char a, char b) { return UpperAscii(a) == b; }) != run.end();
    };
    bool found = false;
    run.clear();
    for (std::size_t i = 0; i < Ansi.size() && !found;) {
        const auto c = static_cast<unsigned char>(Ansi[i]);
        if (c < 0x80) {
            run += static_cast<char>(c);
            ++i;
            continue;
        }
        const bool pair = c >= 0x81 && c <= 0xFE && i + 1 < Ansi.size() &&
                          IsTrailByte(static_cast<unsigned char>(Ansi[i + 1]));
        const char narrow = pair ? wide[std::size_t(c << 8 | static_cast<unsigned char>(Ansi[i + 1]))] : 0;
        i += pair ? 2 : 1;
        if (narrow != 0) {
            run += narrow;
            continue;
        }
        found = matches();
        run.clear();
    }
    found = found || matches();
    SecureZero(run.data(), run.size());
    run.clear();
    return found;
}

bool TTextMatcher::FoundInUtf16(const std::u16string& Text) const
{
    return ToUpper(FoldWidth(Text)).find(FNeedle) != std::u16string::npos;
}

bool TTextMatcher::FoundInAnsi(std::string_view Ansi) const
{
    if (FNeedle.empty() || Ansi.empty())
        return false;
    // Pure ASCII on both sides folds byte by byte; any other byte may be half of a double-byte
    // character, so such text is decoded first.
    if (!FAsciiNeedle.empty() && IsAscii(Ansi)) {
        auto it = std::search(Ansi.begin(), Ansi.end(), FAsciiNeedle.begin(), FAsciiNeedle.end(),
                              [](char a, char b) { return UpperAscii(a) == b; });
        return it != Ansi.end();
    }
    // Decoding and upper-casing every stored text is most of a search's work after deciphering.
    if (FRunsOnly)
        return FoundInAsciiRuns(Ansi);
    return FoundInUtf16(AnsiToUtf16(Ansi));
}

bool TTextMatcher::FoundInFolded(std::u16string_view Folded) const
{
    return !FNeedle.empty() && Folded.find(FNeedle) != std::u16string_view::npos;
}

bool TTextMatcher::AppendFoldedAscii(std::string_view Ansi, std::u16string& Out)
{
    // ASCII decodes to itself, has no wide forms, and upper-cases as ASCII unless the locale
    // treats i and I apart.
    static const bool exact = AsciiFoldingIsExact();
    if (!exact || !IsAscii(Ansi))
        return false;
    for (const char c : Ansi)
        Out += static_cast<char16_t>(UpperAscii(c));
    return true;
}

std::u16string TTextMatcher::Fold(std::string_view Ansi)
{
    std::u16string ascii;
    ascii.reserve(Ansi.size());
    if (AppendFoldedAscii(Ansi, ascii))
        return ascii;
    std::u16string narrow = FoldWidth(AnsiToUtf16(Ansi));
    std::u16string folded = ToUpper(narrow);
    WipeString(narrow);
    return folded;
}

bool TTextMatcher::FoundInUtf8(std::string_view Utf8) const
{
    if (FNeedle.empty() || Utf8.empty())
        return false;
    return FoundInUtf16(Utf8ToUtf16(Utf8));
}
