/*
 * Keeps one entry's searchable fields folded once into a single UTF-16 buffer, with each field's
 * end offset beside it, so that every later search only runs TTextMatcher::FoundInFolded on each
 * field's slice. AddField folds a field, taking the ASCII shortcut when it can, and appends it.
 * Whenever the buffer must grow, Grow copies the text into the larger buffer and wipes the old one
 * first. The destructor and both assignments also wipe the texts they release.
 */
#include "boxdata/SearchText.h"

#include "platform/Wipe.h"

TSearchText::~TSearchText()
{
    WipeString(FFolded);
    WipeString(FItem.Caption);
}

TSearchText& TSearchText::operator=(TSearchText&& Other) noexcept
{
    // Without this check, a self-assignment would wipe its own text before copying it.
    if (this != &Other) {
        WipeString(FFolded);
        WipeString(FItem.Caption);
        FItem = std::move(Other.FItem);
        FFolderID = Other.FFolderID;
        FFolded = std::move(Other.FFolded);
        FEnds = std::move(Other.FEnds);
    }
    return *this;
}

TSearchText& TSearchText::operator=(const TSearchText& Other)
{
    if (this != &Other) {
        WipeString(FFolded);
        WipeString(FItem.Caption);
        FItem = Other.FItem;
        FFolderID = Other.FFolderID;
        FFolded = Other.FFolded;
        FEnds = Other.FEnds;
    }
    return *this;
}

void TSearchText::Grow(std::size_t Chars)
{
    if (Chars <= FFolded.capacity())
        return;
    std::u16string grown;
    grown.reserve(Chars);
    grown = FFolded;
    WipeString(FFolded);
    FFolded.swap(grown);
}

void TSearchText::Reserve(std::size_t Chars, std::size_t Fields)
{
    Grow(Chars);
    FEnds.reserve(Fields);
}

void TSearchText::AddField(std::string_view Ansi)
{
    // Plain ASCII folds one byte to one character, so this size is enough for the shortcut's
    // append.
    Grow(FFolded.size() + Ansi.size());
    if (!TTextMatcher::AppendFoldedAscii(Ansi, FFolded)) {
        std::u16string folded = TTextMatcher::Fold(Ansi);
        Grow(FFolded.size() + folded.size());
        FFolded += folded;
        WipeString(folded);
    }
    FEnds.push_back(static_cast<uint32_t>(FFolded.size()));
}

bool TSearchText::Matches(const TTextMatcher& Matcher) const
{
    const std::u16string_view all(FFolded);
    uint32_t start = 0;
    for (const uint32_t end : FEnds) {
        // A field that folded to nothing is skipped: with ends {3, 3, 7} the second field has
        // start 3 and end 3.
        if (end > start && Matcher.FoundInFolded(all.substr(start, end - start)))
            return true;
        start = end;
    }
    return false;
}
