// One entry's searched texts held ready for many searches: each field decoded and upper-cased
// once (TTextMatcher::Fold), so a search only compares. The same fields the box's search tests,
// never the password; beside them the entry's folder, so a hit's place needs no second reading. The texts are wiped on release: comments often hold secrets of their own.
// Nothing here raises but memory exhaustion.
#pragma once

#include "boxdata/TextMatcher.h"
#include "boxdata/ZembraTypes.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TSearchText {
public:
    TSearchText(TSearchResultItem Item, int32_t FolderID) : FItem(std::move(Item)), FFolderID(FolderID) {}
    ~TSearchText();
    // Every copy wipes its own texts; an assignment wipes what it replaces.
    TSearchText(TSearchText&&) noexcept = default;
    TSearchText(const TSearchText&) = default;
    TSearchText& operator=(TSearchText&& Other) noexcept;
    TSearchText& operator=(const TSearchText& Other);

    // What a hit on this entry answers.
    const TSearchResultItem& Item() const { return FItem; }
    // The folder the entry was in when its texts were read, or was last moved to.
    int32_t FolderID() const { return FFolderID; }
    void SetFolderID(int32_t FolderID) { FFolderID = FolderID; }
    // Room for Fields fields of Chars folded characters in all, so that adding them moves no text.
    void Reserve(std::size_t Chars, std::size_t Fields);
    // Appends one field as stored (code page 936).
    void AddField(std::string_view Ansi);
    // Whether any field holds the search text (each field on its own, as the box's search tests them).
    bool Matches(const TTextMatcher& Matcher) const;

private:
    // Capacity for at least Chars characters; the buffer left behind is wiped, not freed as it is.
    void Grow(std::size_t Chars);

    TSearchResultItem FItem;
    int32_t FFolderID;
    std::u16string FFolded;      // the folded fields one after another
    std::vector<uint32_t> FEnds; // where each field ends in FFolded
};
using TSearchTexts = std::vector<TSearchText>;
