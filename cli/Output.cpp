/*
 * Text helpers walk a string one character at a time with ICU's UTF-8 decoding, so masking, width
 * measuring and shortening count characters rather than bytes and keep going past invalid bytes.
 * TTextTable collects rows and aligns them by those display widths when printed. JSON is printed
 * through the library's dump, and PrintJsonTree builds the nested layout of a tree with an
 * explicit stack of frames, splicing each node's own dump with an array of its children.
 */
#include "cli/Output.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <ostream>

namespace {

// Calls Fn(code point, byte offset, byte length) for each character; invalid bytes count as
// U+FFFD of length one.
template <class Fn>
void ForEachChar(std::string_view Text, Fn&& Body)
{
    const auto* s = reinterpret_cast<const uint8_t*>(Text.data());
    const int32_t len = static_cast<int32_t>(Text.size());
    int32_t i = 0;
    while (i < len) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, len, c);
        // U8_NEXT yields a negative value for a malformed sequence and still advances past it, so
        // the walk always moves forward.
        if (c < 0)
            c = 0xFFFD;
        Body(c, start, i - start);
    }
}

int CharWidth(UChar32 c)
{
    // Control characters and DEL take no columns, and neither do combining marks or format
    // characters. East Asian wide and full-width characters take two, so "中a" measures 3.
    if (c < 0x20 || c == 0x7F)
        return 0;
    const int type = u_charType(c);
    if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR)
        return 0;
    const int eaw = u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH);
    return eaw == U_EA_WIDE || eaw == U_EA_FULLWIDTH ? 2 : 1;
}

} // namespace

std::string MaskPassword(std::string_view Password)
{
    std::size_t chars = 0;
    // Counts characters, not bytes: a two-character Chinese password of six bytes masks as "**".
    ForEachChar(Password, [&](UChar32, int32_t, int32_t) { ++chars; });
    return std::string(chars, '*');
}

std::string ShownPassword(std::string_view Password, bool Show)
{
    return Show ? std::string(Password) : MaskPassword(Password);
}

int DisplayWidth(std::string_view Text)
{
    int width = 0;
    ForEachChar(Text, [&](UChar32 c, int32_t, int32_t) { width += CharWidth(c); });
    return width;
}

std::string ShortenBody(std::string_view Body)
{
    std::string out;
    int chars = 0;
    bool cut = false;
    ForEachChar(Body, [&](UChar32 c, int32_t start, int32_t len) {
        if (cut)
            return;
        // The cut flag is set only when a 101st character exists, so a body of exactly 100
        // characters gets no "...".
        if (chars == 100) {
            cut = true;
            return;
        }
        ++chars;
        if (c == '\n' || c == '\r' || c == '\t')
            out.push_back(' ');
        else
            out.append(Body.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(len)));
    });
    // Printable runs on the joined text, after tabs and line breaks have already become spaces.
    out = Printable(out);
    if (cut)
        out += "...";
    return out;
}

void TTextTable::Print(std::ostream& Out) const
{
    // Widths come from the header and every row, but only for columns the header has.
    std::vector<int> widths(FHeader.size(), 0);
    auto measure = [&](const std::vector<std::string>& Row) {
        for (std::size_t i = 0; i < Row.size() && i < widths.size(); ++i)
            widths[i] = std::max(widths[i], DisplayWidth(Row[i]));
    };
    measure(FHeader);
    for (const auto& row : FRows)
        measure(row);
    auto print = [&](const std::vector<std::string>& Row) {
        std::string line;
        for (std::size_t i = 0; i < Row.size(); ++i) {
            line += Row[i];
            if (i + 1 < Row.size())
                line.append(static_cast<std::size_t>(widths[i] - DisplayWidth(Row[i]) + 2), ' ');
        }
        // Trailing spaces are trimmed, so an empty last cell leaves no padding behind.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        Out << line << '\n';
    };
    print(FHeader);
    for (const auto& row : FRows)
        print(row);
}

void PrintJson(std::ostream& Out, const TJson& Value)
{
    // Indents by two spaces, keeps non-ASCII as UTF-8, and replaces invalid UTF-8 instead of
    // throwing.
    Out << Value.dump(2, ' ', false, TJson::error_handler_t::replace) << '\n';
}

namespace {

std::string Indent(std::size_t Level)
{
    return std::string(2 * Level, ' ');
}

// Value as PrintJson writes it, its lines (after the first) indented to Level. Strings in JSON
// hold no raw line break, so every line break is one of the layout's.
std::string DumpAt(const TJson& Value, std::size_t Level)
{
    const std::string flat = Value.dump(2, ' ', false, TJson::error_handler_t::replace);
    std::string out;
    out.reserve(flat.size());
    for (const char c : flat) {
        out += c;
        // The level's indent is added after each newline, so a dump placed mid-output lines up
        // with its surroundings.
        if (c == '\n')
            out += Indent(Level);
    }
    return out;
}

} // namespace

void PrintJsonTree(std::ostream& Out, const TJsonTree& Tree, const std::vector<int32_t>& Roots, bool AsArray)
{
    // One frame per open node: its children and how many of them are printed.
    struct TFrame {
        const std::vector<int32_t>* Children;
        std::size_t Next = 0;
    };
    std::vector<TFrame> open;
    const std::size_t base = AsArray ? 1 : 0;
    // Opens ID at Level: its own members, then the start of its children's array.
    const auto start = [&](int32_t ID, std::size_t Level) {
        std::string head = DumpAt(Tree.Node(ID), Level);
        // Dropping the brace and trailing whitespace leaves the node open for the children key. An
        // empty object leaves just "{" (size 1), which takes no comma.
        head.pop_back(); // the closing brace
        while (!head.empty() && (head.back() == ' ' || head.back() == '\n'))
            head.pop_back();
        Out << head << (head.size() > 1 ? "," : "") << '\n' << Indent(Level + 1) << '"' << Tree.ChildrenKey << "\": [";
        open.push_back({&Tree.Children(ID)});
    };
    if (AsArray)
        Out << (Roots.empty() ? "[]\n" : "[\n");
    for (std::size_t r = 0; r < Roots.size(); ++r) {
        Out << Indent(base);
        start(Roots[r], base);
        while (!open.empty()) {
            TFrame& f = open.back();
            // Each open node lies two levels below its parent: a node at level L has its array key
            // at L+1 and its children at L+2. Example: with AsArray, roots sit at level 1 (two
            // spaces) and their children at level 3.
            const std::size_t level = base + 2 * (open.size() - 1); // of the node that f opened
            if (f.Next < f.Children->size()) {
                Out << (f.Next == 0 ? "\n" : ",\n") << Indent(level + 2);
                start((*f.Children)[f.Next++], level + 2);
                continue;
            }
            // An empty child list closes as "[]" on the key's line. Otherwise the "]" goes on its
            // own line at L+1, followed by the node's "}" at L.
            Out << (f.Children->empty() ? "]" : "\n" + Indent(level + 1) + "]") << '\n' << Indent(level) << '}';
            open.pop_back();
        }
        if (AsArray)
            Out << (r + 1 < Roots.size() ? ",\n" : "\n]\n");
        else
            Out << '\n';
    }
}

std::string FormatBytes(int64_t Size)
{
    std::string digits = std::to_string(Size < 0 ? -Size : Size);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose remaining digit count is a multiple of three:
        // 1234567 gives "1,234,567 bytes", and exactly 1 gives "1 byte".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    return (Size < 0 ? "-" : "") + out + (Size == 1 ? " byte" : " bytes");
}

