/*
 * Holds the box rules that every way in applies alike: sort codes that stop at the largest int32
 * instead of wrapping, the wording of the folder-depth and folder-kind refusals, and the
 * line-by-line handling of "Password: " lines in comments. The comment helpers all walk the text
 * with ForEachLine, which reports whether each line had a break, so masking or dropping lines
 * leaves every other line byte for byte as it was.
 */
#include "boxdata/BoxRules.h"

#include "boxdata/OtpLine.h"
#include "platform/Wipe.h"

#include <limits>

namespace {

// The exact, case-sensitive start a cut password line must have: the label, a colon and one space.
const std::string kCutPasswordPrefix = std::string(kCutPasswordLabel) + ": ";

// Calls Body(line, ends with a line break) for every line of Text.
template <class TFn>
void ForEachLine(std::string_view Text, TFn&& Body)
{
    // An empty Text calls Body never, and a Text ending in a break gives no final empty line:
    // "a\nb\n" yields ("a", true) and ("b", true).
    std::size_t pos = 0;
    while (pos < Text.size()) {
        const std::size_t end = Text.find('\n', pos);
        if (end == std::string_view::npos) {
            Body(Text.substr(pos), false);
            return;
        }
        Body(Text.substr(pos, end - pos), true);
        pos = end + 1;
    }
}

bool IsCutPassword(std::string_view Line)
{
    // A line shorter than the prefix is compared whole and so never matches.
    return Line.substr(0, kCutPasswordPrefix.size()) == kCutPasswordPrefix;
}

// One "*" per character: UTF-8 continuation bytes do not count.
std::string Stars(std::string_view Utf8)
{
    std::size_t chars = 0;
    // Bytes of the form 10xxxxxx continue a character, so "é" (two bytes) counts once.
    for (const char c : Utf8)
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return std::string(chars, '*');
}
} // namespace

int32_t NextSortCode(int32_t Largest, int32_t Step) noexcept
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    // Compared before adding so that no signed overflow happens for a positive Step: with Largest
    // = max - 5 and Step 10, max - 10 < Largest and the answer is max.
    return Largest > kMax - Step ? kMax : Largest + Step;
}

std::string FolderLevelRule()
{
    return "folders nest at most " + std::to_string(kMaxFolderLevel) + " levels, a category being level 1";
}

std::string FolderLevelMessageZh(const std::string& Parent)
{
    return "目录最多只能有 " + std::to_string(kMaxFolderLevel) + " 层（分类为第 1 层），“" + Parent +
           "”下面不能再添加目录。";
}

TZembraType KindOfCategory(int32_t Category) noexcept
{
    switch (Category) {
    case ztBankItem:
        return ztBankItem;
    case ztCommItem:
        return ztCommItem;
    default:
        return ztNetItem;
    }
}

std::string WrongFolderKindMessage(const std::string& FolderPath, TZembraType FolderKind, TZembraType Kind)
{
    return "the folder \"" + FolderPath + "\" holds " + KindName(FolderKind) + " entries, not " + KindName(Kind) +
           " entries";
}

std::string AppendFullTextLine(std::string Comments, std::string_view Label, std::string_view Text)
{
    // Empty comments get no break, so the new line then stands first.
    if (!Comments.empty() && Comments.back() != '\n')
        Comments += '\n';
    Comments += Label;
    Comments += ": ";
    Comments += Text;
    return Comments;
}

std::string MaskCutPasswords(std::string_view Comments)
{
    std::string out;
    out.reserve(Comments.size());
    ForEachLine(Comments, [&](std::string_view Line, bool Break) {
        if (IsCutPassword(Line)) {
            std::string_view value = Line.substr(kCutPasswordPrefix.size());
            // The trailing carriage return of a CRLF line is put back after the stars, so the
            // masked text keeps its line endings.
            const bool cr = !value.empty() && value.back() == '\r';
            if (cr)
                value.remove_suffix(1);
            out += kCutPasswordPrefix + Stars(value) + (cr ? "\r" : "");
        } else {
            out += Line;
        }
        if (Break)
            out += '\n';
    });
    return out;
}

std::string WithoutCutPasswords(std::string_view Comments)
{
    std::string out;
    out.reserve(Comments.size());
    ForEachLine(Comments, [&](std::string_view Line, bool Break) {
        // The whole line goes with its break, so no blank line is left where it stood.
        if (IsCutPassword(Line))
            return;
        out += Line;
        if (Break)
            out += '\n';
    });
    return out;
}

std::string SearchedComments(std::string_view Comments)
{
    std::string withoutPasswords = WithoutCutPasswords(Comments);
    // Most comments hold no setting line: they need no second copy (searches decode every record).
    if (!FindOtpLine(withoutPasswords))
        return withoutPasswords;
    // The copy that still holds the setting line is wiped once the searched text is made from it.
    std::string searched = WithoutOtpLine(withoutPasswords);
    WipeString(withoutPasswords);
    return searched;
}
