/*
 * Reads a box through the engine's tolerant scan and changes nothing in the file. The constructor
 * pairs each record layout with the engine table of the same name. It then settles the codec and
 * the password by how the category folders read, and reads every table. ReadTable lets IdKeepers
 * choose one slot per id and hands each slot to ReadRecord, which deciphers it and notes damaged
 * texts, loose bytes and the blob's state. CategoryOf, MissingAncestor, NameOf and Describe answer
 * from those records only, and CategoryOf caches its walks in FCategories.
 */
#include "boxdata/BoxScan.h"

#include "boxdata/BoxSchema.h"
#include "dataproc/AnsiText.h"
#include "platform/Wipe.h"
#include "storage/NorkError.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kBoxCompression = "Zlib";
constexpr const char* kBoxEncryption = "Blowfish";

} // namespace

std::string StoredTextFault(const void* Field, int Size, const std::string& Name)
{
    const auto* bytes = static_cast<const uint8_t*>(Field);
    // A text must leave its last byte zero: with Size 4, the bytes 'a','b','c',0 pass, while
    // 'a','b','c','d' fail here before any code page check.
    if (bytes[Size - 1] != 0)
        return "the field " + Name + " is not terminated inside its " + std::to_string(Size) + " bytes";
    const std::string_view text = AnsiFieldBytes(Field, std::size_t(Size));
    if (IsAnsiText(text))
        return {};
    // When the text fills all Size - 1 bytes, its final byte may be the first half of a
    // double-byte character cut at the limit. So it is dropped and the rest is checked again.
    if (text.size() == std::size_t(Size) - 1 && IsAnsiText(text.substr(0, text.size() - 1)))
        return {};
    return "the field " + Name + " is not code page 936 text";
}

std::vector<std::string> SchemaFaults(std::size_t TableNo, const TTableHeader& H)
{
    using namespace BoxSchema;
    std::vector<std::string> faults;
    const TTableDef& def = kTables[TableNo];
    const auto number = [](int64_t N) { return std::to_string(N); };
    // The expected name is padded with zeros to kNameSize, so stray bytes after the name in the
    // header also count as a fault.
    char name[kNameSize] = {};
    std::memcpy(name, def.Name, std::strlen(def.Name));
    if (std::memcmp(name, H.TableName, kNameSize) != 0)
        faults.push_back(std::string("the table name is not \"") + def.Name + "\" followed by zeros");
    if (H.RecordSize != def.RecordSize)
        faults.push_back("the record size is " + number(H.RecordSize) + ", not " + number(def.RecordSize));
    if (H.BlobCount != def.BlobCount)
        faults.push_back("the blob count is " + number(H.BlobCount) + ", not " + number(def.BlobCount));
    if (H.InitAliveCapa != def.RecCapacity)
        faults.push_back("the initial alive capacity is " + number(H.InitAliveCapa) + ", not " + number(def.RecCapacity));
    // The table's indexes are taken in kIndexes order, and the k-th header item is compared with
    // the k-th of them.
    std::vector<const TIndexDef*> indexes;
    for (const TIndexDef& x : kIndexes)
        if (std::strcmp(x.Table, def.Name) == 0)
            indexes.push_back(&x);
    if (H.IndexCount != int32_t(indexes.size())) {
        faults.push_back("the index count is " + number(H.IndexCount) + ", not " + number(int64_t(indexes.size())));
        // With a different count the header items cannot be paired with the expected indexes, so
        // no index is checked.
        return faults;
    }
    for (std::size_t k = 0; k < indexes.size(); ++k) {
        const TIndexHeaderItem& item = H.IndexHeader[k];
        char want[kNameSize] = {};
        std::memcpy(want, indexes[k]->Name, std::strlen(indexes[k]->Name));
        if (std::memcmp(want, item.IndexName, kNameSize) != 0 || item.FieldCount != 1 ||
            item.FieldItems[0].FieldOffset != indexes[k]->FieldOffset || item.FieldItems[0].IndexType != itLongint)
            faults.push_back("index " + number(int64_t(k)) + " is not \"" + indexes[k]->Name +
                             "\" over the 32-bit integer at offset " + number(indexes[k]->FieldOffset));
    }
    return faults;
}

const char* CategoryFolderName(int32_t Category)
{
    // Any category outside 1..3 gives the empty name.
    return Category >= 1 && Category <= 3 ? BoxSchema::kDefaultFolders[Category - 1].Name : "";
}

// ---- records ----

TBoxScanRecord::~TBoxScanRecord()
{
    // Data holds deciphered record bytes, so they are wiped before the vector frees them.
    SecureZero(Data.data(), Data.size());
}

int32_t TBoxScanRecord::IntAt(int Offset) const
{
    // A record that was not read answers 0 for every field, so its Link reads as a root folder;
    // callers check Whole first.
    return Whole ? GetInt32(Data.data(), Offset) : 0;
}

int32_t TBoxScanRecord::Link() const
{
    return IntAt(0);
}

bool TBoxScanRecord::TextDamaged(const char* Name) const
{
    return std::any_of(DamagedTexts.begin(), DamagedTexts.end(), [&](const auto& d) { return d.first == Name; });
}

const TBoxScanRecord* TBoxScanTable::Find(int32_t ID) const
{
    // Records holds the non-stray records by ascending id, followed by the strays. The predicate
    // is false for every stray, so the range stays partitioned as lower_bound needs and a stray is
    // never matched.
    const auto it = std::lower_bound(Records.begin(), Records.end(), ID, [](const TBoxScanRecord& R, int32_t Wanted) {
        return !R.Stray && R.ID < Wanted;
    });
    return it != Records.end() && !it->Stray && it->ID == ID ? &*it : nullptr;
}

bool TBoxScanTable::WasDeleted(int32_t ID) const
{
    // An id counts as deleted only when no live slot holds it and the engine lists it among the
    // deleted ids.
    return Table != nullptr && Table->SlotOfID.count(ID) == 0 && Table->DeletedIDs.count(ID) != 0;
}

// ---- reading ----

// Where the copies of a table header differ, the one that describes the box's table is taken.
TBoxScan::TBoxScan(const std::string& FileName, std::string_view Password)
    : FScan(std::make_unique<TNorkFileScan>(FileName, [](int TableNo, const TTableHeader& Header) {
          // The engine scores each header copy by how many schema faults it has. Tables beyond the
          // box's five always score 0.
          return TableNo < 5 ? static_cast<int>(SchemaFaults(std::size_t(TableNo), Header).size()) : 0;
      }))
{
    for (const TBoxRecordLayout& layout : BoxRecordLayouts()) {
        TBoxScanTable t;
        t.Layout = &layout;
        t.Table = FScan->FindTable(layout.Table);
        FTables.push_back(std::move(t));
    }
    const bool anyTable = std::any_of(FTables.begin(), FTables.end(), [](const TBoxScanTable& T) { return T.Table; });
    // A file is refused only when it has neither the magic nor any of the box's tables, so a box
    // whose magic is damaged is still read.
    if (!FScan->HasMagic() && !anyTable)
        RaiseNorkError(SNorkInvalidFile, FileName);
    // The codec must be set before ReadTable, because records and blobs are deciphered with it.
    SettleCodec(Password);
    FScan->CheckContent();
    for (TBoxScanTable& t : FTables)
        ReadTable(t);
}

const TBoxScanTable* TBoxScan::TableNamed(const std::string& Name) const
{
    for (const TBoxScanTable& t : FTables)
        if (Name == t.Layout->Table)
            return &t;
    return nullptr;
}

// The three category folders are known plaintext: parent 0 and their fixed names.
int TBoxScan::CategoriesReadRight()
{
    const TNorkScanTable* folders = FTables[0].Table;
    // Without a folder table of the box's record size, no category folder can be read, and every
    // codec scores 0.
    if (folders == nullptr || folders->Header.RecordSize != FolderRec::kSize)
        return 0;
    int right = 0;
    uint8_t rec[FolderRec::kSize];
    // Each of ids 1..3 whose slot reads with parent 0 and the default name adds 1, so the score
    // runs from 0 to 3.
    for (int32_t id = 1; id <= 3; ++id) {
        const auto it = folders->SlotOfID.find(id);
        if (it == folders->SlotOfID.end() || !FScan->ReadData(*folders, it->second, rec))
            continue;
        if (GetInt32(rec, FolderRec::kParentID) == 0 &&
            GetAnsi(rec, FolderRec::kName) == Utf8ToAnsi(CategoryFolderName(id)))
            ++right;
    }
    return right;
}

void TBoxScan::SettleCodec(std::string_view Password)
{
    const uint8_t stored = FScan->Options().Encrypt;
    // The stored flag only chooses which setting is tried first: 0 tries plain first, and 1 or any
    // other value tries encrypted first.
    const bool first = stored <= 1 ? stored == 1 : true;
    int bestScore = -1;
    bool best = first;
    for (const bool encrypt : {first, !first}) {
        FScan->SetCodec(true, kBoxCompression, encrypt, kBoxEncryption, Password);
        const int score = CategoriesReadRight();
        // A strict comparison keeps the first setting on a tie. A score of 3 ends the search,
        // since no setting can do better.
        if (score > bestScore) {
            bestScore = score;
            best = encrypt;
        }
        if (score == 3)
            break;
    }
    // The codec is set again because the loop may have left the other setting in place.
    FScan->SetCodec(true, kBoxCompression, best, kBoxEncryption, Password);
    FEncrypted = best;
    // Without a table there is nothing the password would open.
    const bool anyTable = std::any_of(FTables.begin(), FTables.end(), [](const TBoxScanTable& T) { return T.Table; });
    if (!FEncrypted || !anyTable || FScan->PasswordMatches(Password))
        return;
    // The digest refuses the password. Only a digest that is itself damaged is overruled, and
    // only when the password reads the records.
    if (FScan->DigestIntact() || bestScore <= 0)
        throw EWrongPassword("The password is not correct");
    FPasswordByRecords = true;
}

void TBoxScan::ReadTable(TBoxScanTable& T)
{
    if (T.Table == nullptr)
        return;
    const TTableHeader& h = T.Table->Header;
    // Folder records carry no blob, and every other table carries exactly one; any other count
    // stops field-by-field reading.
    T.LayoutMatches = h.RecordSize == T.Layout->Size && h.BlobCount == (T.Layout == &FolderLayout() ? 0 : 1);
    const auto add = [&](int64_t Slot, bool Stray) {
        TBoxScanRecord r;
        r.Slot = Slot;
        r.ID = T.Table->Slots[std::size_t(Slot)].ID;
        r.Stray = Stray;
        r.MarkedDeleted = T.Table->Slots[std::size_t(Slot)].Deleted != 0;
        ReadRecord(T, r);
        T.Records.push_back(std::move(r));
    };
    // Live slots that lose their id to another slot, or have an id below 1, become strays.
    const std::set<int64_t> keepers = IdKeepers(*T.Table);
    std::vector<int64_t> strays;
    for (std::size_t s = 0; s < T.Table->Slots.size(); ++s)
        if (T.Table->Slots[s].Live && keepers.count(int64_t(s)) == 0)
            strays.push_back(int64_t(s));
    std::vector<int64_t> live(keepers.begin(), keepers.end());
    // Sorting the keepers by id makes Records ascending, which Find's binary search relies on.
    std::sort(live.begin(), live.end(), [&](int64_t A, int64_t B) {
        return T.Table->Slots[std::size_t(A)].ID < T.Table->Slots[std::size_t(B)].ID;
    });
    for (const int64_t s : live)
        add(s, false);
    for (const int64_t s : strays)
        add(s, true);
}

// Of several live slots that hold one id the engine takes the first. In a box ids rise with the
// slots, so the slot whose id is out of place is the damaged one. The id stays with the one slot
// whose neighbours' ids it lies between, or else with the one slot between whose neighbours no
// other id would fit; only when neither singles out one slot does the engine's choice stand.
std::set<int64_t> TBoxScan::IdKeepers(const TNorkScanTable& Table)
{
    // Slots with an id below 1 never enter order, so they are not anyone's neighbour and never
    // keep an id.
    std::vector<int64_t> order; // live slots with a valid id, in slot order
    std::map<int32_t, std::vector<std::size_t>> places;
    for (std::size_t s = 0; s < Table.Slots.size(); ++s)
        if (Table.Slots[s].Live && Table.Slots[s].ID >= 1) {
            places[Table.Slots[s].ID].push_back(order.size());
            order.push_back(int64_t(s));
        }
    const auto idAt = [&](std::size_t Pos) { return int64_t(Table.Slots[std::size_t(order[Pos])].ID); };
    std::set<int64_t> keepers;
    for (const auto& [id, at] : places) {
        std::size_t keeper = at.front();
        std::vector<std::size_t> inOrder;
        std::vector<std::size_t> fixed;
        for (const std::size_t pos : at) {
            // A missing neighbour acts as 0 before or INT64_MAX after, so the first and last
            // positions compare only on their one real side.
            const int64_t before = pos > 0 ? idAt(pos - 1) : 0;
            const int64_t after = pos + 1 < order.size() ? idAt(pos + 1) : INT64_MAX;
            const bool between = before < id && id < after;
            if (between)
                inOrder.push_back(pos);
            // This counts the ids that would fit strictly between the neighbours, other than this
            // one; zero means the slot is pinned. Example: ids 5,7,6,7,8 in slot order. The first
            // 7 sits between 5 and 6, so it is not in place but is pinned. The second 7 sits
            // between 6 and 8, so it is in place and pinned. The single in-place slot keeps 7.
            if (std::max<int64_t>(after - before - 1, 0) - (between ? 1 : 0) <= 0)
                fixed.push_back(pos);
        }
        if (at.size() > 1 && inOrder.size() == 1)
            keeper = inOrder.front();
        else if (at.size() > 1 && fixed.size() == 1)
            keeper = fixed.front();
        // An id held by one slot keeps that slot; ties fall back to the first position.
        keepers.insert(order[keeper]);
    }
    return keepers;
}

void TBoxScan::ReadRecord(const TBoxScanTable& T, TBoxScanRecord& R)
{
    const TNorkScanTable& table = *T.Table;
    const TBoxRecordLayout& layout = *T.Layout;
    if (!T.LayoutMatches) {
        R.Unread = "its table's header does not give the box's record layout";
        return;
    }
    // LayoutMatches guarantees the header's record size equals layout.Size, so the buffer fits the
    // slot.
    R.Data.assign(std::size_t(layout.Size), 0);
    R.Whole = FScan->ReadData(table, R.Slot, R.Data.data());
    if (!R.Whole) {
        R.Data.clear();
        R.Unread = "the file ends inside the record";
        return;
    }
    const uint8_t* rec = R.Data.data();
    for (const TNamedText& text : layout.Texts) {
        const std::string fault = StoredTextFault(rec + text.Field.Offset, text.Field.Size, text.Name);
        if (!fault.empty())
            R.DamagedTexts.emplace_back(text.Name, fault);
    }
    // A non-zero byte outside every field sets LooseBytes.
    for (int i = 0; i < layout.Size; ++i)
        if (rec[i] != 0 && layout.IsLoose(i))
            R.LooseBytes = true;
    if (&layout == &FolderLayout())
        return;
    R.Blob = FScan->BlobState(table, R.Slot, 0);
    R.BlobSize = table.Blob(R.Slot, 0).DataSize;
    TMemoryStream body;
    // The damaged blob is read only to learn BlobFault; its bytes are not used.
    if (R.Blob == bsDamaged)
        FScan->ReadBlob(table, R.Slot, 0, body, R.BlobFault);
    // Only entry kinds are decoded and checked as text. Attachments and unread blobs keep
    // BlobIsText at its default of true.
    if (R.Blob == bsStored && layout.Kind != ztNone) {
        std::string reason;
        if (FScan->ReadBlob(table, R.Slot, 0, body, reason) == bsStored)
            R.BlobIsText = IsAnsiText(
                std::string_view(reinterpret_cast<const char*>(body.Memory()), static_cast<std::size_t>(body.Size())));
    }
}

// ---- the tree ----

int32_t TBoxScan::CategoryOf(int32_t FolderID) const
{
    const auto known = FCategories.find(FolderID);
    if (known != FCategories.end())
        return known->second;
    // Up the parents until a category, a missing folder or a folder seen before on this walk.
    std::vector<int32_t> walked;
    int32_t category = 0;
    // Example: folder 12 has parent 5, 5 has parent 2, and 2 has parent 0. The walk records 12, 5
    // and 2, and all three are cached with category 2.
    for (int32_t id = FolderID;;) {
        const auto seen = FCategories.find(id);
        if (seen != FCategories.end()) {
            category = seen->second;
            break;
        }
        const TBoxScanRecord* r = Folders().Find(id);
        // A missing or unread folder ends the walk with category 0, and so does an id met again on
        // this walk (a loop). The missing id itself is not cached.
        if (r == nullptr || !r->Whole || std::find(walked.begin(), walked.end(), id) != walked.end())
            break;
        walked.push_back(id);
        if (r->Link() == 0) {
            // A root folder gives a category only when it is one of the three category folders.
            category = id >= 1 && id <= 3 ? id : 0;
            break;
        }
        id = r->Link();
    }
    for (const int32_t id : walked)
        FCategories[id] = category;
    // Id 0 is the parent of the roots, not a folder, so it always answers 0.
    return FolderID == 0 ? 0 : category;
}

int32_t TBoxScan::MissingAncestor(int32_t FolderID) const
{
    std::vector<int32_t> walked;
    for (int32_t id = FolderID;;) {
        const TBoxScanRecord* r = Folders().Find(id);
        if (r == nullptr || !r->Whole)
            return id;
        // A loop and a walk that reaches a root both answer 0, and only a missing or unread folder
        // gives a non-zero id.
        if (std::find(walked.begin(), walked.end(), id) != walked.end() || r->Link() == 0)
            return 0;
        walked.push_back(id);
        id = r->Link();
    }
}

// ---- naming ----

std::string TBoxScan::NameOf(const TBoxScanTable& Table, const TBoxScanRecord& Record) const
{
    const TBoxRecordLayout& layout = *Table.Layout;
    if (!Record.Whole)
        return {};
    for (const TNamedText& t : layout.Texts)
        if (t.Field.Offset == layout.NameField.Offset && Record.TextDamaged(t.Name))
            return {};
    return AnsiToPrintable(GetAnsi(Record.Data.data(), layout.NameField));
}

std::string TBoxScan::Describe(const TBoxScanTable& Table, const TBoxScanRecord& Record) const
{
    const TBoxRecordLayout& layout = *Table.Layout;
    std::string what = std::string(layout.Table) + " record " + std::to_string(Record.ID);
    const std::string name = NameOf(Table, Record);
    const std::string quoted = name.empty() ? std::string() : "\"" + name + "\"";
    std::string inside;
    if (layout.Kind != ztNone)
        inside = std::string(KindName(layout.Kind)) + ":" + std::to_string(Record.ID) + (quoted.empty() ? "" : " " + quoted);
    else if (&Table == &Attachments())
        inside = (quoted.empty() ? std::string() : quoted + " ") + "of note:" + std::to_string(Record.Link());
    else
        inside = quoted;
    if (!Record.Whole)
        inside = layout.Kind != ztNone ? std::string(KindName(layout.Kind)) + ":" + std::to_string(Record.ID) : "";
    return inside.empty() ? what : what + " (" + inside + ")";
}
