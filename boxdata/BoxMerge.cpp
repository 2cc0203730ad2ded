/*
 * Merges one copy of a box into the side read from the open box, in memory, and then writes the
 * result into the box. MergeCopy groups the entries of this side, the copy and the optional base
 * by key, and pairs them within each group. For each matched set it decides to keep, replace,
 * delete, add, or add as a conflict, and notes each step in the report. Folders follow: new ones
 * are made along their whole path, and ones the copy dropped go once empty here. ApplyMerge turns
 * the marked side into box calls: new folders first, then entry writes and deletes, then folder
 * deletions.
 */
#include "boxdata/BoxMerge.h"

#include "boxdata/BoxRules.h"

#include <algorithm>
#include <map>
#include <optional>

namespace {

using TFolderKey = std::pair<TZembraType, TFolderPath>;

// The entries of one key on each side.
struct TKeyGroup {
    std::vector<std::size_t> Ours; // indexes into the merged side's entries
    // Point into the copy's and the base's entries, so those sides must outlive the group.
    std::vector<const TMergeEntry*> Copy;
    std::vector<const TMergeEntry*> Base;
};

// Lets PairUp and SortByPlace take either index lists or pointer lists: an index is looked up in
// the side, a pointer is used as it is.
const TMergeEntry& At(const TMergeSide& Side, std::size_t I)
{
    return Side.Entries[I];
}
const TMergeEntry& At(const TMergeSide&, const TMergeEntry* E)
{
    return *E;
}

// Pairs the entries of A with those of B (all of one key): equal content first, then equal ids
// (the id is a hint only among entries that agree on everything else), then in their order in
// the folder. Answers index pairs; -1 stands for no partner, so every entry appears once.
template <class TA, class TB>
std::vector<std::pair<int, int>> PairUp(const TMergeSide& SideA, const std::vector<TA>& A, const TMergeSide& SideB,
                                        const std::vector<TB>& B)
{
    std::vector<int> partnerOfA(A.size(), -1), partnerOfB(B.size(), -1);
    // Each pass walks A in order and gives every still unpaired entry the first unpaired entry of
    // B that the test accepts. Passes run strictest first, so a looser test only sees what the
    // earlier ones left.
    const auto link = [&](auto&& Match) {
        for (std::size_t i = 0; i < A.size(); ++i)
            for (std::size_t j = 0; j < B.size() && partnerOfA[i] < 0; ++j)
                if (partnerOfB[j] < 0 && Match(At(SideA, A[i]), At(SideB, B[j]))) {
                    partnerOfA[i] = int(j);
                    partnerOfB[j] = int(i);
                }
    };
    link([](const TMergeEntry& X, const TMergeEntry& Y) { return SameContent(X, Y); });
    link([](const TMergeEntry& X, const TMergeEntry& Y) { return X.ID == Y.ID; });
    // Pairs whatever remains by position. For A = [x, y] and B = [y2, z], where only y and y2
    // agree in content: the first pass pairs (1,0), and this pass pairs x with z as (0,1).
    link([](const TMergeEntry&, const TMergeEntry&) { return true; });
    std::vector<std::pair<int, int>> pairs;
    // A's entries come first in A's order; B's unpaired ones follow with -1 on the A side.
    for (std::size_t i = 0; i < A.size(); ++i)
        pairs.push_back({int(i), partnerOfA[i]});
    for (std::size_t j = 0; j < B.size(); ++j)
        if (partnerOfB[j] < 0)
            pairs.push_back({-1, int(j)});
    return pairs;
}

template <class T>
void SortByPlace(const TMergeSide& Side, std::vector<T>& Items)
{
    // Stable sort by sort code, then id, so the positional pass in PairUp follows the folder
    // order.
    std::stable_sort(Items.begin(), Items.end(), [&](const T& X, const T& Y) {
        const TMergeEntry &a = At(Side, X), &b = At(Side, Y);
        return std::tie(a.SortCode, a.ID) < std::tie(b.SortCode, b.ID);
    });
}

// Merges one copy against Ours. Ours is changed in place, and every change goes into the report
// tagged with the copy index.
class TCopyMerge {
public:
    TCopyMerge(TMergeSide& Ours, const TMergeSide& Copy, const TMergeSide* Base, std::size_t CopyIndex,
               TMergeReport& Report)
        : FOurs(Ours), FCopy(Copy), FBase(Base), FCopyIndex(CopyIndex), FReport(Report)
    {
    }

    void Run()
    {
        // An ordered map, so groups merge in key order. Entries an earlier merge already removed
        // from Ours take no part.
        std::map<std::string, TKeyGroup> groups;
        for (std::size_t i = 0; i < FOurs.Entries.size(); ++i)
            if (!FOurs.Entries[i].Removed)
                groups[FOurs.Entries[i].Key()].Ours.push_back(i);
        for (const TMergeEntry& e : FCopy.Entries)
            groups[e.Key()].Copy.push_back(&e);
        if (FBase)
            for (const TMergeEntry& e : FBase->Entries)
                groups[e.Key()].Base.push_back(&e);
        for (auto& [key, group] : groups)
            MergeGroup(group);
        // Folders come after entries, since removing a folder looks at which entries are left in
        // it.
        MergeFolders();
    }

private:
    // With a base, each base entry is paired with one entry here and one in the copy, and that set
    // is decided. What is left on both sides is then paired two ways, with no base.
    void MergeGroup(TKeyGroup& G)
    {
        SortByPlace(FOurs, G.Ours);
        SortByPlace(FCopy, G.Copy);
        std::vector<std::size_t> ours;
        std::vector<const TMergeEntry*> copy;
        std::vector<bool> oursTaken(G.Ours.size()), copyTaken(G.Copy.size());
        if (FBase) {
            SortByPlace(*FBase, G.Base);
            const auto withOurs = PairUp(*FBase, G.Base, FOurs, G.Ours);
            const auto withCopy = PairUp(*FBase, G.Base, FCopy, G.Copy);
            std::vector<int> oursOf(G.Base.size(), -1), copyOf(G.Base.size(), -1);
            // Only full pairs are kept. A base entry without a partner reaches Decide with that
            // side absent, and an unpaired entry here waits for the two-way pass.
            for (auto [b, o] : withOurs)
                if (b >= 0 && o >= 0) {
                    oursOf[b] = o;
                    oursTaken[o] = true;
                }
            for (auto [b, c] : withCopy)
                if (b >= 0 && c >= 0) {
                    copyOf[b] = c;
                    copyTaken[c] = true;
                }
            // A base entry that neither side holds reaches Decide with both sides absent, and
            // Decide changes nothing for it.
            for (std::size_t b = 0; b < G.Base.size(); ++b)
                Decide(G.Base[b], oursOf[b] >= 0 ? std::optional(G.Ours[oursOf[b]]) : std::nullopt,
                       copyOf[b] >= 0 ? G.Copy[copyOf[b]] : nullptr);
        }
        for (std::size_t i = 0; i < G.Ours.size(); ++i)
            if (!oursTaken[i])
                ours.push_back(G.Ours[i]);
        for (std::size_t i = 0; i < G.Copy.size(); ++i)
            if (!copyTaken[i])
                copy.push_back(G.Copy[i]);
        for (auto [o, c] : PairUp(FOurs, ours, FCopy, copy))
            Decide(nullptr, o >= 0 ? std::optional(ours[o]) : std::nullopt, c >= 0 ? copy[c] : nullptr);
    }

    // One entry as the base, this box and the copy hold it (each may lack it).
    void Decide(const TMergeEntry* B, std::optional<std::size_t> O, const TMergeEntry* C)
    {
        const auto same = [](const TMergeEntry& X, const TMergeEntry& Y) { return SameContent(X, Y); };
        // When both sides hold the same content nothing changes, with or without a base.
        if (O && C && same(FOurs.Entries[*O], *C))
            return;
        // Without a base: held only by the copy means added; held by both but different means
        // conflict; held only here means kept as it is.
        if (!B) {
            if (C && !O)
                Add(*C, mcAdded);
            else if (C && O)
                Add(*C, mcConflict);
            return;
        }
        const bool oursChanged = O && !same(FOurs.Entries[*O], *B);
        const bool copyChanged = C && !same(*C, *B);
        // The copy lacks it, so it was deleted there. Unchanged here, it is removed; changed here,
        // it is kept and noted.
        if (!C) {
            if (O && !oursChanged)
                Remove(*O);
            else if (O)
                Note(mcKeptChange, FOurs.Entries[*O]);
            return;
        }
        // It was deleted here. A changed copy brings it back; an unchanged copy leaves it deleted.
        if (!O) {
            if (copyChanged)
                Add(*C, mcRestored);
            return;
        }
        // If only the copy changed, its version is taken: base A, here A, copy A2 gives A2. If
        // both changed, it is a conflict. If only this side changed, nothing happens.
        if (copyChanged && !oursChanged)
            Replace(*O, *C);
        else if (copyChanged && oursChanged)
            Add(*C, mcConflict);
    }

    void Note(TMergeChange Change, const TMergeEntry& E)
    {
        FReport.Events.push_back({Change, FCopyIndex, E.Kind, PathText(E.Kind, E.Path), E.Title(), E.User()});
    }

    void Add(const TMergeEntry& From, TMergeChange Change)
    {
        TMergeEntry e = From;
        if (Change == mcConflict) {
            // The first text takes the conflict title, and the key below is taken after that. So
            // the check compares against entries that already carry the mark.
            e.Texts.front() = ConflictTitle(e.Kind, e.Title());
            // Merging the same copy again finds its version already kept: nothing more to do.
            const std::string key = e.Key();
            for (const TMergeEntry& o : FOurs.Entries)
                if (!o.Removed && o.Key() == key && SameContent(o, e))
                    return;
        }
        // OwnID 0 marks the entry as not yet in the box, and clearing the flags sends it down
        // ApplyMerge's add path.
        e.OwnID = 0;
        e.Removed = e.Replaced = false;
        MakeFolder(e.Kind, e.Path);
        Note(Change, e);
        FOurs.Entries.push_back(std::move(e));
    }

    // Overwrites only the content of our entry and keeps its OwnID, sort code and path, so
    // ApplyMerge modifies the existing record. Box now names the copy's box, which the attachments
    // are read from.
    void Replace(std::size_t O, const TMergeEntry& From)
    {
        TMergeEntry& e = FOurs.Entries[O];
        e.Texts = From.Texts;
        e.Password = From.Password;
        e.Files = From.Files;
        e.Box = From.Box;
        e.ID = From.ID;
        e.Replaced = true;
        Note(mcChanged, e);
    }

    void Remove(std::size_t O)
    {
        // Only marks the entry; ApplyMerge does the deleting in the box.
        FOurs.Entries[O].Removed = true;
        Note(mcDeleted, FOurs.Entries[O]);
    }

    void MakeFolder(TZembraType Kind, const TFolderPath& Path)
    {
        // Inserts every prefix of the path, shortest first, so each parent exists before its
        // child. Only new prefixes are reported: adding a/b/c when a exists reports a/b and a/b/c.
        for (std::size_t n = 1; n <= Path.size(); ++n) {
            TFolderPath prefix(Path.begin(), Path.begin() + std::ptrdiff_t(n));
            if (FOurs.Folders.insert({Kind, prefix}).second)
                FReport.Events.push_back({mcFolderAdded, FCopyIndex, Kind, PathText(Kind, prefix), "", ""});
        }
    }

    void MergeFolders()
    {
        // Two ways, every folder of the copy is added. Three ways, only those the base lacked, so
        // a folder deleted here stays deleted.
        for (const TFolderKey& f : FCopy.Folders)
            if (!FBase || !FBase->Folders.count(f))
                MakeFolder(f.first, f.second);
        if (!FBase)
            return;
        // Folders the copy removed go when nothing is left in them here; the deepest first, so a
        // parent emptied by its child's removal goes too.
        std::vector<TFolderKey> gone;
        for (const TFolderKey& f : FBase->Folders)
            if (FOurs.Folders.count(f) && !FCopy.Folders.count(f))
                gone.push_back(f);
        std::stable_sort(gone.begin(), gone.end(),
                         [](const TFolderKey& X, const TFolderKey& Y) { return X.second.size() > Y.second.size(); });
        for (const TFolderKey& f : gone)
            if (IsEmpty(f) && !HoldsMarkedEntries(FOurs, f.first, f.second)) {
                FOurs.Folders.erase(f);
                FReport.Events.push_back({mcFolderDeleted, FCopyIndex, f.first, PathText(f.first, f.second), "", ""});
            }
    }

    static bool Below(const TFolderPath& Path, const TFolderPath& Folder)
    {
        // True when Folder is a prefix of Path, including when Path equals Folder.
        return Path.size() >= Folder.size() && std::equal(Folder.begin(), Folder.end(), Path.begin());
    }

    bool IsEmpty(const TFolderKey& F) const
    {
        for (const TMergeEntry& e : FOurs.Entries)
            if (!e.Removed && e.Kind == F.first && Below(e.Path, F.second))
                return false;
        for (const TFolderKey& other : FOurs.Folders)
            if (other.first == F.first && other.second.size() > F.second.size() && Below(other.second, F.second))
                return false;
        return true;
    }

    TMergeSide& FOurs;
    const TMergeSide& FCopy;
    const TMergeSide* FBase;
    std::size_t FCopyIndex;
    TMergeReport& FReport;
};

// --- writing the merged side into the box ---

template <class TItem>
void FillCommon(const TMergeEntry& E, int32_t FolderID, int32_t SortCode, TItem& Item)
{
    Item.FolderID = FolderID;
    Item.SortCode = SortCode;
    // The last text is the comment for every kind.
    Item.Comments = E.Texts.back();
}

int32_t WriteEntry(TDbFileMgr& Box, const TMergeEntry& E, int32_t FolderID, int32_t OwnID)
{
    // For a new entry, the Add call below fills in id; for an existing one it stays OwnID.
    int32_t id = OwnID;
    switch (E.Kind) {
    case ztNetItem: {
        TZmbNetItem item;
        // An existing entry keeps its sort code. A new one gets the code after the largest in its
        // folder, so it lands last.
        FillCommon(E, FolderID, OwnID ? E.SortCode : NextSortCode(Box.GetNetMaxSortCode(FolderID)), item);
        item.Caption = E.Texts[0];
        item.UserName = E.Texts[1];
        item.Hyperlink = E.Texts[2];
        item.Email = E.Texts[3];
        item.Password = E.Password;
        OwnID ? Box.ModifyNetItem(OwnID, item) : Box.AddNetItem(item, id);
        WipeEntry(item);
        break;
    }
    case ztBankItem: {
        TZmbBankItem item;
        FillCommon(E, FolderID, OwnID ? E.SortCode : NextSortCode(Box.GetBankMaxSortCode(FolderID)), item);
        item.BankName = E.Texts[0];
        item.AccType = E.Texts[1];
        item.UserName = E.Texts[2];
        item.Account = E.Texts[3];
        item.Password = E.Password;
        OwnID ? Box.ModifyBankItem(OwnID, item) : Box.AddBankItem(item, id);
        WipeEntry(item);
        break;
    }
    default: {
        TZmbCommItem item;
        FillCommon(E, FolderID, OwnID ? E.SortCode : NextSortCode(Box.GetCommMaxSortCode(FolderID)), item);
        item.Caption = E.Texts[0];
        OwnID ? Box.ModifyCommItem(OwnID, item) : Box.AddCommItem(item, id);
        WipeEntry(item);
        // An existing note loses all its attachments, and they are then added again from E.Files,
        // so the box matches the merged list.
        if (OwnID)
            Box.DeleteAttachments(OwnID);
        for (const TAttachDataHeader& file : E.Files) {
            TMemoryStream content;
            // Content is read from the box the entry came from; a file that box cannot deliver is
            // skipped without a note.
            if (!E.Box->GetAttachment(file.ID, content))
                continue;
            TAttachData header;
            header.Name = file.Name;
            header.Size = int32_t(content.Size());
            header.OwnerID = id;
            int32_t fileID = 0;
            Box.AddAttachment(header, content, fileID);
        }
        break;
    }
    }
    return id;
}

void DeleteEntry(TDbFileMgr& Box, const TMergeEntry& E)
{
    switch (E.Kind) {
    case ztNetItem: Box.DeleteNetItem(E.OwnID); break;
    case ztBankItem: Box.DeleteBankItem(E.OwnID); break;
    default: Box.DeleteCommItem(E.OwnID); break;
    }
}

// A path of one name hangs under the category whose id is the kind's value. A deeper path hangs
// under the folder of the path minus its last name, which must already be in IDs, since at throws
// otherwise.
int32_t ParentID(const std::map<TFolderKey, int32_t>& IDs, TZembraType Kind, const TFolderPath& Path)
{
    if (Path.size() <= 1)
        return int32_t(Kind);
    return IDs.at({Kind, TFolderPath(Path.begin(), Path.end() - 1)});
}

} // namespace

std::size_t TMergeReport::Count(TMergeChange Change) const
{
    return std::size_t(std::count_if(Events.begin(), Events.end(), [&](const TMergeEvent& E) { return E.Change == Change; }));
}

void MergeCopy(TMergeSide& Ours, const TMergeSide& Copy, const TMergeSide* Base, std::size_t CopyIndex,
               TMergeReport& Report)
{
    TCopyMerge(Ours, Copy, Base, CopyIndex, Report).Run();
}

void ApplyMerge(TDbFileMgr& Box, const TMergeSide& Ours)
{
    // A copy of the folder ids read from the box; each new folder's id is added as it is made.
    std::map<TFolderKey, int32_t> ids = Ours.FolderIDs;
    // New folders, parents first, each after its last sibling.
    std::vector<TFolderKey> added;
    for (const TFolderKey& f : Ours.Folders)
        if (!ids.count(f))
            added.push_back(f);
    // Shallowest first, so ParentID always finds the parent's id already in ids.
    std::stable_sort(added.begin(), added.end(),
                     [](const TFolderKey& X, const TFolderKey& Y) { return X.second.size() < Y.second.size(); });
    for (const TFolderKey& f : added) {
        TZembraFolder folder;
        folder.ParentID = ParentID(ids, f.first, f.second);
        folder.Name = f.second.back();
        TZembraFolders siblings;
        Box.GetFolderList(folder.ParentID, siblings);
        // The new folder goes after its siblings: siblings at 10 and 30 give NextSortCode(30), and
        // no siblings give NextSortCode(0).
        int32_t last = 0;
        for (const TZembraFolder& s : siblings)
            last = std::max(last, s.SortCode);
        folder.SortCode = NextSortCode(last);
        int32_t id = 0;
        Box.AddFolder(folder, id);
        ids[f] = id;
    }
    // Box entries marked removed are deleted, and new or replaced entries are written; untouched
    // ones are left alone. A new entry that was later removed is never written.
    for (const TMergeEntry& e : Ours.Entries) {
        if (e.OwnID != 0 && e.Removed)
            DeleteEntry(Box, e);
        else if (!e.Removed && (e.OwnID == 0 || e.Replaced))
            WriteEntry(Box, e, e.Path.empty() ? int32_t(e.Kind) : ids.at({e.Kind, e.Path}), e.OwnID);
    }
    // Folders the merge removed: empty by now, the deepest first.
    std::vector<TFolderKey> removed;
    // A folder the box had but the merged side no longer holds is removed.
    for (const auto& [f, id] : Ours.FolderIDs)
        if (!Ours.Folders.count(f))
            removed.push_back(f);
    // Deepest first, so children go before their parents.
    std::stable_sort(removed.begin(), removed.end(),
                     [](const TFolderKey& X, const TFolderKey& Y) { return X.second.size() > Y.second.size(); });
    for (const TFolderKey& f : removed)
        Box.DeleteFolder(Ours.FolderIDs.at(f));
}
