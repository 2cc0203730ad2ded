// Rules of a box that every way in (the window, the tool, import) applies alike, so that each
// refuses the same things. Nothing here raises unless it says so; any thread.
#pragma once

#include "boxdata/ZembraTypes.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

// Folders nest at most this many levels: a category folder is level 1, its sub-folders level 2.
// A folder that would sit deeper is refused when it is made, moved or imported; a deeper tree
// that a file already holds is still read whole.
inline constexpr int kMaxFolderLevel = 64;

// The sort code that places an item after one whose code is Largest: Largest + Step (the window
// and the tool number in steps of 10, moves in steps of 1), held at the largest code instead of
// wrapping to a negative one. Equal codes are ordered by id, and a new item has the largest id,
// so it still comes last.
int32_t NextSortCode(int32_t Largest, int32_t Step = 10) noexcept;

// The rule as the tool words it: "folders nest at most 64 levels, a category being level 1".
std::string FolderLevelRule();
// The window's refusal of a folder below Parent (its name), which sits at the deepest level.
std::string FolderLevelMessageZh(const std::string& Parent);

// The kind of entries a folder holds: that of its category, whose id is the kind's number
// (1 web, 2 bank, 3 general). Category is the id of the category above the folder (or the
// folder itself); any other value, the root included, counts as web, as the tree shows it.
TZembraType KindOfCategory(int32_t Category) noexcept;
// The words for an entry of Kind refused by a folder holding FolderKind entries.
std::string WrongFolderKindMessage(const std::string& FolderPath, TZembraType FolderKind, TZembraType Kind);

// A text longer than its field is kept whole in the comments as one "Label: text" line (what
// an import and the editors do with a long link or password). A line labelled "Password" is a
// password like the field: it is masked wherever the password is, and a search never matches it.
inline constexpr std::string_view kCutPasswordLabel = "Password";
// Comments followed by the line "Label: Text" (after a line break when Comments does not end
// with one).
std::string AppendFullTextLine(std::string Comments, std::string_view Label, std::string_view Text);
// Comments with the text of every "Password: " line replaced by "*" (one per character).
std::string MaskCutPasswords(std::string_view Comments);
// Comments without those lines.
std::string WithoutCutPasswords(std::string_view Comments);
// What a search may look at of the comments: neither the cut passwords nor the one-time setting
// line, secrets a search must not reveal by its hits.
std::string SearchedComments(std::string_view Comments);

// The default order of a folder's entries: sort code, then id.
template <class TItems>
void SortBySortCode(TItems& Items)
{
    std::stable_sort(Items.begin(), Items.end(), [](const auto& A, const auto& B) {
        return A.SortCode != B.SortCode ? A.SortCode < B.SortCode : A.ID < B.ID;
    });
}
