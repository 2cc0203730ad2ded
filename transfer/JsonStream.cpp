/*
 * Parses JSON text fed in pieces of any size and turns it into calls on a TJsonEvents receiver, so
 * the document is never held whole. Feed keeps the parser's state between pieces (the mode, the
 * stack of open brackets, a partial number or literal, the bounds of pending UTF-8 continuation
 * bytes, a pending high surrogate), so a piece may end anywhere. String values reach the receiver
 * as runs of bytes, while member names are gathered and handed over whole. Finish must follow the
 * last piece, and each fault throws EJsonSyntax with the current line and column, flagged as a
 * limit when a size or depth bound is crossed.
 */
#include "transfer/JsonStream.h"

#include "platform/Wipe.h"

#include <cstdio>

namespace {

// Member names are short in every document this reads; a longer one is refused, not held.
constexpr std::size_t kMaxKeyBytes = 4096;
// Bounds the characters collected for one number; reaching it fails with the limit flag.
constexpr std::size_t kMaxNumberChars = 64;

// Only the four JSON whitespace characters count; any other byte between tokens is a syntax error.
bool IsSpace(char C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

// Decides only where a number token ends; whether the collected characters form a number is left
// to IsNumber, so "1-2" is collected whole and then refused.
bool IsNumberChar(char C)
{
    return (C >= '0' && C <= '9') || C == '-' || C == '+' || C == '.' || C == 'e' || C == 'E';
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsNumber(std::string_view T)
{
    // i walks T once, each part following the previous, and anything left over fails the final
    // check; "-0.5e+3" passes '-', '0', ".5" and "e+3" and stops at 7, its size.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < T.size() && T[i] >= '0' && T[i] <= '9')
            ++i;
        return i > start;
    };
    if (i < T.size() && T[i] == '-')
        ++i;
    // A leading zero stands alone, so "01" stops after the 0 and fails the final length check.
    if (i < T.size() && T[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < T.size() && T[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < T.size() && (T[i] == 'e' || T[i] == 'E')) {
        ++i;
        if (i < T.size() && (T[i] == '+' || T[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == T.size();
}

// Encodes a code point as 1 to 4 UTF-8 bytes; 0xE9 is below 0x800 and gives 0xC3 0xA9 (0xC0|0x3,
// 0x80|0x29).
std::string Utf8(unsigned Code)
{
    std::string s;
    if (Code < 0x80)
        s += static_cast<char>(Code);
    else if (Code < 0x800) {
        s += static_cast<char>(0xC0 | (Code >> 6));
        s += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
        s += static_cast<char>(0xE0 | (Code >> 12));
        s += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (Code >> 18));
        s += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (Code & 0x3F));
    }
    return s;
}

} // namespace

TJsonStream::TJsonStream(TJsonEvents& Events, int MaxDepth)
    : FEvents(Events), FMaxDepth(static_cast<std::size_t>(MaxDepth))
{
}

// Limit marks faults of size or depth rather than of syntax, so callers can report them
// differently.
void TJsonStream::Fail(const std::string& What, bool Limit) const
{
    throw EJsonSyntax(FLine, FColumn, What, Limit);
}

// Value text goes straight to the receiver; key text is appended to FKey, capped at kMaxKeyBytes,
// since Key is called once with the whole name.
void TJsonStream::Emit(std::string_view Text)
{
    if (Text.empty())
        return;
    if (!FIsKey) {
        FEvents.StringPiece(Text);
        return;
    }
    if (FKey.size() + Text.size() > kMaxKeyBytes)
        Fail("a member name is longer than " + std::to_string(kMaxKeyBytes) + " bytes", true);
    FKey.append(Text);
}

// With MaxDepth 3 a fourth nested bracket fails. After '{' a member name is expected, after '[' a
// value, and FCloseAllowed lets either close at once, as an empty container.
void TJsonStream::Open(bool Object)
{
    if (FOpen.size() >= FMaxDepth)
        Fail("values nest deeper than " + std::to_string(FMaxDepth) + " levels", true);
    FOpen.push_back(Object ? '{' : '[');
    if (Object)
        FEvents.BeginObject();
    else
        FEvents.BeginArray();
    FMode = Object ? mKey : mValue;
    FCloseAllowed = true;
}

void TJsonStream::Close(char C)
{
    // A closing character must match the innermost open one, so "[}" fails, as does any closer at
    // the top level.
    if (FOpen.empty() || FOpen.back() != (C == '}' ? '{' : '['))
        Fail(std::string("syntax error: unexpected '") + C + "'");
    FOpen.pop_back();
    if (C == '}')
        FEvents.EndObject();
    else
        FEvents.EndArray();
    AfterValue();
}

void TJsonStream::AfterValue()
{
    // Once the outermost container closes the document is done, and only whitespace may follow.
    FMode = FOpen.empty() ? mDone : mAfterValue;
    FCloseAllowed = false;
}

// Dispatches on a value's first character; literals and numbers are then collected byte by byte in
// FToken. ']' is accepted here only right after '[', since a comma clears FCloseAllowed, which
// refuses "[1,]".
void TJsonStream::Value(char C)
{
    switch (C) {
    case '{':
    case '[':
        Open(C == '{');
        return;
    case '"':
        FIsKey = false;
        FMode = mString;
        FEvents.BeginString();
        return;
    case 't':
        FLiteral = "true";
        break;
    case 'f':
        FLiteral = "false";
        break;
    case 'n':
        FLiteral = "null";
        break;
    case ']':
        if (FCloseAllowed) {
            Close(C);
            return;
        }
        Fail("syntax error: unexpected ']'");
    default:
        if (C == '-' || (C >= '0' && C <= '9')) {
            FToken.assign(1, C);
            FMode = mNumber;
            return;
        }
        Fail("syntax error: a value expected");
    }
    FToken.assign(1, C);
    FMode = mLiteral;
}

void TJsonStream::EndNumber()
{
    if (!IsNumber(FToken))
        Fail("syntax error: a malformed number");
    FEvents.Number(FToken);
    AfterValue();
}

// Checks UTF-8 a byte at a time: a lead byte sets how many continuation bytes follow and the range
// of the first; later ones lie in 0x80..0xBF. Lead 0xE0 demands 0xA0..0xBF next, refusing overlong
// forms; 0xED caps it at 0x9F, refusing encoded surrogates; 0x80..0xC1 and 0xF5 up never lead.
void TJsonStream::StringByte(unsigned char C)
{
    if (FUtf8Need > 0) {
        if (C < FUtf8Low || C > FUtf8High)
            Fail("invalid string: ill-formed UTF-8");
        --FUtf8Need;
        FUtf8Low = 0x80;
        FUtf8High = 0xBF;
        return;
    }
    if (C >= 0xC2 && C <= 0xDF)
        FUtf8Need = 1;
    else if (C >= 0xE0 && C <= 0xEF) {
        FUtf8Need = 2;
        if (C == 0xE0)
            FUtf8Low = 0xA0;
        else if (C == 0xED)
            FUtf8High = 0x9F; // no surrogates
    } else if (C >= 0xF0 && C <= 0xF4) {
        FUtf8Need = 3;
        if (C == 0xF0)
            FUtf8Low = 0x90;
        else if (C == 0xF4)
            FUtf8High = 0x8F;
    } else
        Fail("invalid string: ill-formed UTF-8");
}

void TJsonStream::Escaped(unsigned Code)
{
    if (FHighSurrogate != 0) {
        if (Code < 0xDC00 || Code > 0xDFFF)
            Fail("invalid string: a surrogate \\u escape without its other half");
        Code = 0x10000 + ((FHighSurrogate - 0xD800) << 10) + (Code - 0xDC00);
        FHighSurrogate = 0;
    } else if (Code >= 0xD800 && Code <= 0xDBFF) {
        FHighSurrogate = Code;
        return;
    } else if (Code >= 0xDC00 && Code <= 0xDFFF)
        Fail("invalid string: a surrogate \\u escape without its other half");
    std::string text = Utf8(Code);
    Emit(text);
    WipeString(text);
}

void TJsonStream::Feed(std::string_view Piece)
{
    const std::size_t n = Piece.size();
    std::size_t i = 0;
    while (i < n) {
        const char c = Piece[i];
        const auto u = static_cast<unsigned char>(c);
        // In a string, bytes go over in runs, one Emit per run, stopping at a quote, backslash,
        // control byte or the piece's end.
        if (FMode == mString) {
            // A run of the string's own bytes goes over as it stands.
            std::size_t j = i;
            const auto failAt = [&](const char* What) {
                FColumn += static_cast<long>(j - i) + 1;
                Fail(What);
            };
            while (j < n) {
                const auto b = static_cast<unsigned char>(Piece[j]);
                // While a high surrogate waits, only a backslash, starting its low half, may come
                // next.
                if (FHighSurrogate != 0 && b != '\\')
                    failAt("invalid string: a surrogate \\u escape without its other half");
                // Before StringByte the column is moved to this byte so a failure names it, then
                // put back, since the run's width is added once after the loop; an ASCII byte
                // while continuation bytes are due fails.
                if (b >= 0x80) {
                    FColumn += static_cast<long>(j - i);
                    const long column = FColumn;
                    StringByte(b); // fails at the column of this byte
                    FColumn = column - static_cast<long>(j - i);
                } else if (FUtf8Need > 0)
                    failAt("invalid string: ill-formed UTF-8");
                else if (b == '"' || b == '\\' || b < 0x20)
                    break;
                ++j;
            }
            FColumn += static_cast<long>(j - i);
            Emit(Piece.substr(i, j - i));
            i = j;
            // A piece ending inside a string leaves the mode, and any pending UTF-8 bytes, for the
            // next piece to resume.
            if (i == n)
                return;
            const auto b = static_cast<unsigned char>(Piece[i]);
            ++FColumn;
            ++i;
            if (b < 0x20) {
                char code[8];
                std::snprintf(code, sizeof(code), "%04X", b);
                Fail(std::string("invalid string: the control character U+") + code + " must be escaped");
            }
            if (b == '\\') {
                FMode = mEscape;
                continue;
            }
            if (FUtf8Need > 0)
                Fail("invalid string: ill-formed UTF-8");
            // A finished name is handed over whole, then zeroed and cleared before the colon is
            // expected.
            if (FIsKey) {
                FEvents.Key(FKey);
                SecureZero(FKey.data(), FKey.size());
                FKey.clear();
                FMode = mColon;
            } else {
                FEvents.EndString();
                AfterValue();
            }
            continue;
        }
        // Outside strings a line break restarts the column; inside one a raw line break fails as a
        // control byte, so lines are counted here only.
        if (c == '\n') {
            ++FLine;
            FColumn = 0;
        } else
            ++FColumn;
        ++i;
        switch (FMode) {
        case mEscape:
            if (FHighSurrogate != 0 && c != 'u')
                Fail("invalid string: a surrogate \\u escape without its other half");
            FMode = mString;
            switch (c) {
            case '"':
            case '\\':
            case '/':
                Escaped(u);
                break;
            case 'b':
                Escaped('\b');
                break;
            case 'f':
                Escaped('\f');
                break;
            case 'n':
                Escaped('\n');
                break;
            case 'r':
                Escaped('\r');
                break;
            case 't':
                Escaped('\t');
                break;
            case 'u':
                FMode = mHex;
                FHex = 0;
                FHexDigits = 0;
                break;
            default:
                Fail("invalid string: an unknown escape");
            }
            break;
        case mHex: {
            // One hex digit in either case; four of them, e.g. "00e9", give the escape's value
            // 0xE9.
            const int v = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (v < 0)
                Fail("invalid string: \\u must be followed by four hex digits");
            FHex = FHex * 16 + static_cast<unsigned>(v);
            if (++FHexDigits == 4) {
                FMode = mString;
                Escaped(FHex);
            }
            break;
        }
        // A number has no closing character: it ends at the first byte that cannot belong to one,
        // and that byte is read again.
        case mNumber:
            if (IsNumberChar(c)) {
                if (FToken.size() >= kMaxNumberChars)
                    Fail("a number of more than " + std::to_string(kMaxNumberChars) + " characters", true);
                FToken += c;
                break;
            }
            EndNumber();
            // The byte after the number is read again in the state the number left.
            --i;
            if (c == '\n')
                --FLine;
            else
                --FColumn;
            break;
        // Each byte must continue the literal the first letter chose, so "nux" fails at 'x', and a
        // literal split across pieces resumes in the next.
        case mLiteral:
            FToken += c;
            if (FToken != FLiteral.substr(0, FToken.size()))
                Fail("syntax error: an invalid literal");
            if (FToken.size() == FLiteral.size()) {
                FEvents.Literal(FLiteral);
                AfterValue();
            }
            break;
        default:
            if (IsSpace(c))
                break;
            switch (FMode) {
            case mValue:
                Value(c);
                break;
            case mKey:
                if (c == '"') {
                    FIsKey = true;
                    FKey.clear();
                    FMode = mString;
                } else if (c == '}' && FCloseAllowed)
                    Close(c);
                else
                    Fail("syntax error: a member name expected");
                break;
            case mColon:
                if (c != ':')
                    Fail("syntax error: ':' expected");
                FMode = mValue;
                FCloseAllowed = false;
                break;
            case mAfterValue:
                if (c == ',') {
                    // After a comma the innermost container decides whether a name or a value
                    // comes next.
                    FMode = FOpen.back() == '{' ? mKey : mValue;
                    FCloseAllowed = false;
                } else if (c == '}' || c == ']')
                    Close(c);
                else
                    Fail("syntax error: ',' or the end of the " +
                         std::string(FOpen.back() == '{' ? "object" : "array") + " expected");
                break;
            case mDone:
                Fail("syntax error: text after the end of the document");
            default:
                break;
            }
        }
    }
}

void TJsonStream::Finish()
{
    // A number at the very end has no following byte to end it, so it is closed here; a document
    // that is only "42" is done only on Finish, and any open string or container fails.
    if (FMode == mNumber)
        EndNumber();
    if (FMode != mDone)
        Fail("syntax error: unexpected end of input");
}
