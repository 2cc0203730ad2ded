#include "boxdata/SearchCache.h"

#include "boxdata/DbFileMgr.h"

#include <algorithm>

namespace {

// Search's order.
bool Before(const TSearchResultItem& A, TZembraType Kind, int32_t ID)
{
    return A.ZembraType != Kind ? A.ZembraType < Kind : A.ItemID < ID;
}

template <class TTexts>
auto Find(TTexts& Texts, TZembraType Kind, int32_t ID)
{
    return std::lower_bound(Texts.begin(), Texts.end(), std::make_pair(Kind, ID),
                            [](const TSearchText& T, const std::pair<TZembraType, int32_t>& Key) {
                                return Before(T.Item(), Key.first, Key.second);
                            });
}

// The text of that entry, or null.
template <class TTexts>
auto Held(TTexts& Texts, TZembraType Kind, int32_t ID) -> decltype(&*Texts.begin())
{
    const auto at = Find(Texts, Kind, ID);
    if (at == Texts.end() || at->Item().ZembraType != Kind || at->Item().ItemID != ID)
        return nullptr;
    return &*at;
}

} // namespace

// Compares the box's generation with the one the texts were read in. On a change it also clears
// FUnreadable, so a box that was reopened gets a new try at reading its texts.
void TSearchCache::DropStale()
{
    if (FMgr.Generation() != FGeneration) {
        Clear();
        FUnreadable = false;
        FGeneration = FMgr.Generation();
    }
}

bool TSearchCache::Usable()
{
    DropStale();
    // A file replaced or moved under the box is for the box to report, as its search does.
    if (!FMgr.IsOpen() || FMgr.FileFate() != ffSame) {
        Clear();
        return false;
    }
    // After a failed read, Build is not tried again in this generation, so each search goes to the
    // box and raises there.
    if (!FBuilt && !FUnreadable)
        Build();
    return FBuilt;
}

void TSearchCache::Build()
{
    TSearchTexts texts;
    try {
        FMgr.GetSearchTexts(texts);
    } catch (...) {
        FUnreadable = true;
        return;
    }
    FTexts = std::move(texts);
    FBuilt = true;
}

void TSearchCache::Search(const std::string& SearchText, TSearchResultItems& ResultItems)
{
    const TTextMatcher matcher(SearchText);
    // An empty search answers nothing and does not read the box's texts.
    if (matcher.Empty())
        return;
    if (!Usable()) {
        FMgr.Search(SearchText, ResultItems);
        return;
    }
    for (const TSearchText& text : FTexts)
        if (text.Matches(matcher))
            ResultItems.push_back(text.Item());
}

void TSearchCache::Refresh(TZembraType Kind, const TIntegerAry& IDs) noexcept
{
    DropStale();
    // With no texts held there is nothing to keep in step; they are read whole at the next search.
    if (!FBuilt)
        return; // read whole at the next search
    try {
        // The fresh texts are read before any held text is erased, so a failed read leaves the
        // cache unchanged until the catch clears it.
        TSearchTexts fresh;
        FMgr.GetSearchTexts(Kind, IDs, fresh);
        for (int32_t id : IDs)
            if (const TSearchText* held = Held(FTexts, Kind, id))
                FTexts.erase(FTexts.begin() + (held - FTexts.data()));
        // Each fresh text is put at its place in kind-then-id order, so Find keeps working. An id
        // that no longer exists is erased and gets no fresh text.
        for (TSearchText& text : fresh)
            FTexts.insert(Find(FTexts, Kind, text.Item().ItemID), std::move(text));
    } catch (...) {
        Clear();
    }
}

void TSearchCache::Moved(TZembraType Kind, const TIntegerAry& IDs, int32_t FolderID) noexcept
{
    DropStale();
    // When no texts are held, Held finds nothing and the loop changes nothing.
    for (int32_t id : IDs)
        if (TSearchText* held = Held(FTexts, Kind, id))
            held->SetFolderID(FolderID);
}

bool TSearchCache::EntryFolder(TZembraType Kind, int32_t ID, int32_t& FolderID) const
{
    // Being const, it cannot call DropStale, so it compares the generation itself and answers
    // false for stale texts.
    if (!FBuilt || FMgr.Generation() != FGeneration)
        return false;
    const TSearchText* held = Held(FTexts, Kind, ID);
    if (held == nullptr)
        return false;
    FolderID = held->FolderID();
    return true;
}

void TSearchCache::Clear() noexcept
{
    // Each text wipes itself as it goes.
    FTexts.clear();
    // shrink_to_fit also gives back the vector's storage, so an emptied cache keeps no large
    // buffer.
    FTexts.shrink_to_fit();
    FBuilt = false;
}
