/*
 * Builds the merge's view of one box and the comparisons a merge runs between two views.
 * ReadMergeSide walks each kind's folder tree from its category, turns every live entry into a
 * TMergeEntry through FromItem, and records each folder's path and id. General entries then
 * receive their attachment lists. SameContent reads attachment bytes back through each entry's
 * Box, so that box must still be open while entries are compared.
 */
#include "boxdata/MergeSide.h"

#include "boxdata/FieldText.h"
#include "boxdata/StoredRecords.h"
#include "platform/Wipe.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

namespace {

constexpr const char* kConflictMark = "(冲突)";

TMergeEntry FromItem(const TZmbNetItem& I)
{
    TMergeEntry e;
    e.Kind = ztNetItem;
    // The order of Texts fixes what User returns: the user name is Texts[1] here and Texts[2] for
    // a bank entry.
    e.Texts = {I.Caption, I.UserName, I.Hyperlink, I.Email, I.Comments};
    e.Password = I.Password;
    e.ID = I.ID;
    e.SortCode = I.SortCode;
    return e;
}

TMergeEntry FromItem(const TZmbBankItem& I)
{
    TMergeEntry e;
    e.Kind = ztBankItem;
    e.Texts = {I.BankName, I.AccType, I.UserName, I.Account, I.Comments};
    e.Password = I.Password;
    e.ID = I.ID;
    e.SortCode = I.SortCode;
    return e;
}

TMergeEntry FromItem(const TZmbCommItem& I)
{
    TMergeEntry e;
    e.Kind = ztCommItem;
    // A general entry has no user name or password, so Texts holds only its title and comments.
    e.Texts = {I.Caption, I.Comments};
    e.ID = I.ID;
    e.SortCode = I.SortCode;
    return e;
}

template <class TItems>
void AddEntries(TMergeSide& Side, const TItems& Items, const TFolderPath& Path)
{
    for (const auto& item : Items) {
        TMergeEntry e = FromItem(item);
        e.Path = Path;
        e.Box = Side.Box;
        e.OwnID = e.ID;
        Side.Entries.push_back(std::move(e));
    }
}

// Calls Use with the list of Folder's entries of Kind (live, or those marked deleted), and wipes
// the list afterwards.
template <class F>
void WithFolderItems(TDbFileMgr& Box, TZembraType Kind, int32_t Folder, bool Deleted, F&& Use)
{
    const auto use = [&](auto& Items) {
        Use(Items);
        for (auto& item : Items)
            WipeEntry(item);
    };
    // Any kind other than web or bank is read as general entries.
    switch (Kind) {
    case ztNetItem: {
        TZmbNetItems items;
        Box.GetNetItemList(Folder, Deleted, items);
        use(items);
        break;
    }
    case ztBankItem: {
        TZmbBankItems items;
        Box.GetBankItemList(Folder, Deleted, items);
        use(items);
        break;
    }
    default: {
        TZmbCommItems items;
        Box.GetCommItemList(Folder, Deleted, items);
        use(items);
        break;
    }
    }
}

bool SameFiles(const TMergeEntry& A, const TMergeEntry& B)
{
    // Cheap checks come first: the count, then names and sizes on sorted copies, and only then the
    // bytes. Each side's bytes are read from its own box, and a failed read counts as a
    // difference. Pairing by name and size makes the attachments' order irrelevant.
    if (A.Files.size() != B.Files.size())
        return false;
    if (A.Files.empty())
        return true;
    const auto byNameSize = [](const TAttachDataHeader& X, const TAttachDataHeader& Y) {
        return std::tie(X.Name, X.Size) < std::tie(Y.Name, Y.Size);
    };
    TAttachDataHeaderAry a = A.Files, b = B.Files;
    std::sort(a.begin(), a.end(), byNameSize);
    std::sort(b.begin(), b.end(), byNameSize);
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].Size != b[i].Size)
            return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        TMemoryStream x, y;
        if (!A.Box->GetAttachment(a[i].ID, x) || !B.Box->GetAttachment(b[i].ID, y))
            return false;
        if (x.Size() != y.Size() || (x.Size() > 0 && std::memcmp(x.Memory(), y.Memory(), std::size_t(x.Size())) != 0))
            return false;
    }
    return true;
}

} // namespace

TMergeEntry::~TMergeEntry()
{
    for (std::string& text : Texts)
        WipeString(text);
}

const std::string& TMergeEntry::User() const
{
    static const std::string none;
    switch (Kind) {
    case ztNetItem: return Texts[1];
    case ztBankItem: return Texts[2];
    default: return none;
    }
}

std::string TMergeEntry::Key() const
{
    // Stored names never hold a zero byte, so it separates the parts unambiguously.
    std::string key(1, char(Kind));
    for (const std::string& name : Path) {
        key += name;
        key += '\0';
    }
    // The \1 marks where the path ends. For example, path {"A","B"} with title "T" and user "u"
    // yields the kind byte then A\0B\0\1T\0u, which path {"A"} with title "B" cannot produce.
    key += '\1';
    key += Title();
    key += '\0';
    key += User();
    return key;
}

TMergeSide ReadMergeSide(TDbFileMgr& Box)
{
    TMergeSide side;
    side.Box = &Box;
    std::map<int32_t, TAttachDataHeaderAry> files;
    Box.GetAttachmentLists(files);
    std::set<int32_t> seen;
    // Each category's folder id is its kind's value, and seen is shared across kinds, so a folder
    // reached twice is read only the first time.
    for (TZembraType kind : {ztNetItem, ztBankItem, ztCommItem}) {
        // Walked without recursion, so a deep tree costs no stack; a folder is read once.
        std::vector<std::pair<int32_t, TFolderPath>> todo{{int32_t(kind), {}}};
        while (!todo.empty()) {
            const int32_t folder = todo.back().first;
            const TFolderPath path = std::move(todo.back().second);
            todo.pop_back();
            if (!seen.insert(folder).second)
                continue;
            // The category itself has an empty path, so it is not listed as a folder, though its
            // entries are read with that empty path.
            if (!path.empty()) {
                side.Folders.insert({kind, path});
                side.FolderIDs[{kind, path}] = folder;
            }
            WithFolderItems(Box, kind, folder, false, [&](auto& Items) { AddEntries(side, Items, path); });
            TZembraFolders children;
            Box.GetFolderList(folder, children);
            for (const TZembraFolder& child : children) {
                TFolderPath childPath = path;
                childPath.push_back(child.Name);
                todo.push_back({child.ID, std::move(childPath)});
            }
        }
    }
    for (TMergeEntry& e : side.Entries)
        if (e.Kind == ztCommItem)
            if (auto it = files.find(e.ID); it != files.end())
                e.Files = it->second;
    return side;
}

bool HoldsMarkedEntries(const TMergeSide& Side, TZembraType Kind, const TFolderPath& Path)
{
    const auto it = Side.FolderIDs.find({Kind, Path});
    bool any = false;
    // A path not read from this box has no folder and so no marked entries.
    if (it != Side.FolderIDs.end())
        WithFolderItems(*Side.Box, Kind, it->second, true, [&](auto& Items) { any = !Items.empty(); });
    return any;
}

bool SameContent(const TMergeEntry& A, const TMergeEntry& B)
{
    return A.Kind == B.Kind && A.Texts == B.Texts && A.Password == B.Password && SameFiles(A, B);
}

std::string ConflictTitle(TZembraType Kind, const std::string& Title)
{
    const TStoredText field = Kind == ztBankItem ? BankItemRec::kBankName : NetItemRec::kCaption;
    // The room for the title is the field's text bytes minus what the mark takes in 936, and
    // FitText cuts on a character boundary so title plus mark still fits. A bank entry is measured
    // against its bank name field; every other kind is measured against the web entry's caption
    // field.
    const std::size_t room = FieldMaxBytes(field) - StoredByteCount(kConflictMark);
    return FitText(Title, room) + kConflictMark;
}

std::string PathText(TZembraType Kind, const TFolderPath& Path)
{
    std::string text = KindName(Kind);
    for (const std::string& name : Path)
        text += "/" + name;
    return text;
}
