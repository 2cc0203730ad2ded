/*
 * Helpers for moving entries between a box and export files: building and reading "Label: value"
 * lines in an entry's comments, mapping the three category ids to their folder names, splitting
 * and joining folder paths, checking UTF-8 and quoting text for messages. Folder paths are found
 * by walking parent links from a folder up to its category, then joined in reverse, from the
 * category down.
 */
#include "transfer/TransferData.h"

#include "boxdata/BoxRules.h"

#include <unicode/utf8.h>

namespace {

bool StartsWith(std::string_view Text, std::string_view Prefix)
{
    return Text.substr(0, Prefix.size()) == Prefix;
}

std::string Prefix(std::string_view Label)
{
    return std::string(Label) + ": ";
}

// The single-line label Text starts with ("" when none).
std::string_view LeadingLabel(std::string_view Text, const std::vector<std::string_view>& Labels)
{
    // Labels are tried in list order, and a label counts only when ": " follows it, so "E-mail:x"
    // without the space starts no field.
    for (std::string_view l : Labels)
        if (StartsWith(Text, Prefix(l)))
            return l;
    return {};
}

} // namespace

const std::string& TImportEntry::Caption() const
{
    // Each kind keeps its caption in its own struct; every kind other than bank and general,
    // ztNetItem included, reads the web item's.
    switch (Kind) {
    case ztBankItem:
        return Bank.BankName;
    case ztCommItem:
        return Note.Caption;
    default:
        return Web.Caption;
    }
}

std::string AppendLabelled(std::string Text, const std::vector<TLabelledLine>& Lines)
{
    // A break goes in only after non-empty text that lacks one, and none follows the last line:
    // "abc" with {("E-mail", "x")} gives "abc\nE-mail: x".
    for (const auto& [label, value] : Lines) {
        if (!Text.empty() && Text.back() != '\n')
            Text += '\n';
        Text += Prefix(label);
        Text += value;
    }
    return Text;
}

TLabelledNotes ParseLabelledNotes(std::string_view Notes, const std::vector<std::string_view>& Labels)
{
    TLabelledNotes out;
    const std::string comments = Prefix(kLabelComments);
    std::size_t pos = 0;
    for (;;) {
        const std::string_view rest = Notes.substr(pos);
        // Once "Comments: " is reached, all that follows is the comments, line breaks included,
        // even text that looks like more labelled lines.
        if (StartsWith(rest, comments)) {
            out.Labelled = true;
            out.Comments = std::string(rest.substr(comments.size()));
            return out;
        }
        const std::string_view label = LeadingLabel(rest, Labels);
        // The first line with no known label ends the fields, and it and everything after it
        // become the comments unchanged; Labelled stays false when that is the very first line.
        if (label.empty()) {
            out.Comments = std::string(rest);
            return out;
        }
        out.Labelled = true;
        // The value starts after the label, ':' and ' ': for rest "E-mail: a@b\nx", start is 8,
        // end is 11, the value is "a@b", and pos moves past the break to "x".
        const std::size_t start = label.size() + 2;
        const std::size_t end = rest.find('\n');
        const std::string_view value = end == std::string_view::npos ? rest.substr(start) : rest.substr(start, end - start);
        out.Fields.emplace_back(std::string(label), std::string(value));
        // A labelled last line without a break leaves Comments empty.
        if (end == std::string_view::npos)
            return out;
        pos += end + 1;
    }
}

std::string FormatLabelledNotes(const std::vector<TLabelledLine>& Fields, const std::string& Comments,
                                const std::vector<std::string_view>& Labels)
{
    std::string out;
    for (const auto& [label, value] : Fields)
        if (!value.empty())
            out += Prefix(label) + value + '\n';
    // Bare comments come back only when reading them again would also give bare comments;
    // otherwise "Comments: " guards them, so no fields and Comments "E-mail: x" give "Comments:
    // E-mail: x", which parses back to the same comments.
    if (out.empty() && !StartsWith(Comments, Prefix(kLabelComments)) && LeadingLabel(Comments, Labels).empty())
        return Comments;
    return out + Prefix(kLabelComments) + Comments;
}

std::string_view CategoryName(int32_t Category)
{
    // Ids outside 1..3 give an empty view.
    switch (Category) {
    case 1:
        return "<网上信息>";
    case 2:
        return "<银行账号>";
    case 3:
        return "<通用数据>";
    default:
        return {};
    }
}

int32_t CategoryOfName(std::string_view Name)
{
    // Only an exact match of one of the three names gives its id.
    for (int32_t c = 1; c <= 3; ++c)
        if (Name == CategoryName(c))
            return c;
    return 0;
}

std::vector<std::string> SplitFolderPath(const std::string& Path)
{
    std::vector<std::string> names;
    std::size_t pos = 0;
    // Running while pos <= size keeps the name after the last '/', and empty stretches are
    // skipped: "/a//b/" gives {"a", "b"}, and "" gives none.
    while (pos <= Path.size()) {
        std::size_t end = Path.find('/', pos);
        if (end == std::string::npos)
            end = Path.size();
        if (end > pos)
            names.push_back(Path.substr(pos, end - pos));
        pos = end + 1;
    }
    return names;
}

bool IsUtf8(std::string_view Text)
{
    const auto* s = reinterpret_cast<const uint8_t*>(Text.data());
    const int64_t len = static_cast<int64_t>(Text.size());
    int64_t i = 0;
    while (i < len) {
        // ASCII bytes are single characters and need no decoding.
        if (s[i] < 0x80) {
            ++i;
            continue;
        }
        // U8_NEXT takes 32-bit lengths; a character is at most 4 bytes.
        int32_t j = 0;
        const int32_t window = static_cast<int32_t>(std::min<int64_t>(len - i, 4));
        UChar32 c;
        U8_NEXT(s + i, j, window, c);
        if (c < 0)
            return false;
        // j is the number of bytes the character took, added to the 64-bit position.
        i += j;
    }
    return true;
}

std::string TBoxSnapshot::PathOf(std::size_t Index) const
{
    std::vector<const std::string*> names;
    // Walks up parent links until the category, whose Parent is kNoParent; the size bound ends the
    // walk after more steps than there are folders, so a loop of parent links cannot make it run
    // forever.
    for (std::size_t i = Index; i != TSnapshotFolder::kNoParent && names.size() <= Folders.size(); i = Folders[i].Parent)
        names.push_back(&Folders[i].Folder.Name);
    std::string path;
    // Names were gathered leaf first, so they are joined in reverse: category C, folder a and leaf
    // b give "C/a/b".
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += (path.empty() ? "" : "/") + **it;
    return path;
}

std::string ImportFolderPath(const std::vector<TImportFolder>& Folders, int32_t Index)
{
    std::vector<const std::string*> names;
    // Category starts at 1, so Index -1 gives the first category's name alone; otherwise it ends
    // as the category of the topmost folder reached.
    int32_t category = 1;
    for (int32_t i = Index; i >= 0 && names.size() <= Folders.size(); i = Folders[static_cast<std::size_t>(i)].Parent) {
        names.push_back(&Folders[static_cast<std::size_t>(i)].Name);
        category = Folders[static_cast<std::size_t>(i)].Category;
    }
    std::string path(CategoryName(category));
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += "/" + **it;
    return path;
}

std::string QuotedText(std::string_view Text)
{
    constexpr std::size_t kHalf = 48;
    // Texts up to 104 bytes are quoted whole; longer ones keep about 48 bytes at each end.
    if (Text.size() <= 2 * kHalf + 8)
        return "\"" + std::string(Text) + "\"";
    // Cut at character starts: a byte 10xxxxxx continues a character.
    const auto isStart = [&](std::size_t i) { return (static_cast<unsigned char>(Text[i]) & 0xC0) != 0x80; };
    // head moves back and tail moves forward to a character start, so neither cut splits a UTF-8
    // sequence: if byte 48 continues a character that began at 47, the head keeps bytes 0 to 46.
    std::size_t head = kHalf, tail = Text.size() - kHalf;
    while (head > 0 && !isStart(head))
        --head;
    while (tail < Text.size() && !isStart(tail))
        ++tail;
    return "\"" + std::string(Text.substr(0, head)) + "..." + std::string(Text.substr(tail)) + "\"";
}
