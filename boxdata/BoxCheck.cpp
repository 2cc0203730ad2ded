/*
 * Runs a consistency check over a scanned box and returns one readable line per problem. CheckBox
 * builds a TBoxChecker over the scan and an empty line list. Run first turns the scan engine's own
 * findings into lines through DescribeFinding. It then checks, in this order: the head blocks, the
 * table layouts, each table's records, the folder tree, the folders of each of the three entry
 * kinds, and the owners of attachments. Every check appends to the same list, so the lines keep
 * that order. An empty list means nothing was found.
 */
#include "boxdata/BoxCheck.h"

#include "boxdata/BoxSchema.h"
#include "dataproc/AnsiText.h"
#include "dataproc/Hash.h"
#include "platform/Wipe.h"
#include "storage/NorkNames.h"

#include <algorithm>
#include <cstring>

namespace {

std::string Num(int64_t N)
{
    return std::to_string(N);
}

std::string Quoted(const std::string& Text)
{
    return "\"" + Text + "\"";
}

// True when all N bytes from P are zero. For N of 0 the range is empty and std::all_of answers
// true.
bool AllZero(const uint8_t* P, std::size_t N)
{
    return std::all_of(P, P + N, [](uint8_t b) { return b == 0; });
}

// Holds only references to the scan and to the caller's line list, so both must outlive Run.
class TBoxChecker {
public:
    TBoxChecker(TBoxScan& Scan, std::vector<std::string>& Lines) : FScan(Scan), FLines(Lines)
    {
    }

    void Run()
    {
        // Engine findings come first, each placed by table and record where the scan can resolve
        // them.
        for (const TNorkFinding& f : FScan.Engine().Findings())
            FLines.push_back(DescribeFinding(FScan, f));
        CheckHead();
        CheckSchema();
        for (const TBoxScanTable& t : FScan.Tables())
            CheckRecords(t);
        CheckFolders();
        // The three entry kinds are checked one after another, so the lines for one kind stay
        // together.
        for (const TZembraType kind : {ztNetItem, ztBankItem, ztCommItem})
            CheckEntryFolders(kind);
        CheckAttachmentOwners();
    }

private:
    void Add(const std::string& Line) { FLines.push_back(Line); }
    // Prefixes the text with the scan's description of the record, so every record line names its
    // table and record.
    void Add(const TBoxScanTable& T, const TBoxScanRecord& R, const std::string& Text)
    {
        FLines.push_back(FScan.Describe(T, R) + ": " + Text);
    }

    // Identification, comments, options and key data as a box has them.
    void CheckHead()
    {
        using namespace BoxSchema;
        TNorkFileScan& engine = FScan.Engine();
        const uint8_t* ext = engine.ExtData().Data;
        // The first 8 bytes must hold the name with its terminating zero and the next 4 the
        // version with its zero. memcmp compares the zeros too, so a name running one byte longer
        // fails at byte 8.
        if (std::memcmp(ext, "Zembrix\0", 8) != 0 || std::memcmp(ext + 8, "1.0\0", 4) != 0)
            Add("the free-use data does not hold the identification \"Zembrix\" \"1.0\"");
        // Every byte from kExtDataSize up to the end of the block must be zero.
        if (!AllZero(ext + kExtDataSize, sizeof(TExtDataBlock) - kExtDataSize))
            Add("the free-use data after the identification is not zero");

        TCommentsBlock comments = engine.ReadComments();
        const std::string text(AnsiFieldBytes(comments.Text, sizeof(comments.Text)));
        // The block is wiped as soon as its text has been copied into text, which is all the
        // comparison needs.
        SecureZero(&comments, sizeof(comments));
        if (text != kComments)
            Add("the comments read " + Quoted(AnsiToUtf8(text)) + ", not " + Quoted(kComments));

        const TDBOptions& o = engine.Options();
        // Both parts must hold: the flag must be exactly 1 and the raw field bytes exactly "Zlib".
        if (o.CompressBlob != 1 || AnsiFieldBytes(o.CompressAlgoName, sizeof(o.CompressAlgoName)) != "Zlib")
            Add("options: blobs are not marked as compressed with \"Zlib\"");
        // The comparison uses the raw field bytes; the message converts the field with
        // AnsiFieldToStr only for display.
        if (AnsiFieldBytes(o.EncryptAlgoName, sizeof(o.EncryptAlgoName)) != "Blowfish")
            Add("options: the encryption algorithm is " +
                Quoted(AnsiFieldToStr(o.EncryptAlgoName, sizeof(o.EncryptAlgoName))) + ", not \"Blowfish\"");
        // Values above 1 are not judged. For 0 and 1, the flag must be 1 exactly when the scan
        // found the records enciphered; for example, a flag of 0 with enciphered records gives a
        // line.
        if (o.Encrypt <= 1 && (o.Encrypt == 1) != FScan.Encrypted())
            Add(std::string("options: the encryption flag is ") + Num(o.Encrypt) + ", but the records are " +
                (FScan.Encrypted() ? "enciphered" : "not enciphered"));

        // The password kept for recovery is the one the box opens with (as far as it fits).
        const TDBKeyData& k = engine.KeyData();
        const std::string_view kept = AnsiFieldBytes(k.OrgPassword, sizeof(k.OrgPassword));
        // All conditions must hold: records enciphered, the question in use, the digest intact,
        // and the kept text ending at least two bytes before the field's end. With a field of N
        // bytes, a kept password of N-2 bytes is checked and one of N-1 is skipped, since it may
        // have been cut off. Then its SHA hash must equal the stored hash.
        if (FScan.Encrypted() && k.UseQuestion == 1 && engine.DigestIntact() && kept.size() + 1 < sizeof(k.OrgPassword) &&
            THash_SHA::CalcString(nullptr, std::string(kept)) != AnsiFieldBytes(k.HashPassword, sizeof(k.HashPassword)))
            Add("key data: the password kept for recovery is not the box's password");

        // Tables are never deleted from a box, so no catalogue entry is ever stale.
        const TTableTab& tab = engine.TableTab();
        const int32_t tableCount = tab.TableCount; // a packed field is not bound to a reference
        // Clamped so that the loop index stays inside the table. A count of -3 checks every entry
        // from 0; a count above kMaxTables checks none.
        const int count = std::clamp<int32_t>(tableCount, 0, kMaxTables);
        for (int i = count; i < kMaxTables; ++i)
            if (tab.TableHeaderOffset[i] != 0) {
                // One line is enough, so the loop stops at the first nonzero entry.
                Add("catalogue: the entries after the last table are not zero");
                break;
            }
        // The raw count is used, so a count outside the clamped range still gets this line.
        if (tab.TableCount != 5)
            Add("catalogue: the box has " + Num(tab.TableCount) + " tables, not 5");
    }

    // The five tables in their order with the layouts and indexes a box creates.
    void CheckSchema()
    {
        using namespace BoxSchema;
        const std::vector<TNorkScanTable>& tables = FScan.Engine().Tables();
        for (std::size_t i = 0; i < std::size(kTables); ++i) {
            const TTableDef& def = kTables[i];
            // FScan.Tables() is indexed by schema position, so it must hold at least one slot per
            // schema table.
            const TNorkScanTable* t = FScan.Tables()[i].Table;
            if (t == nullptr) {
                Add(std::string(def.Name) + ": the table is missing");
                continue;
            }
            // The catalogue name is compared only where the engine has a usable entry at this
            // position; the layout is checked either way.
            if (i < tables.size() && tables[i].Usable && tables[i].Name != def.Name)
                Add("catalogue: table " + Num(int64_t(i)) + " is " + Quoted(tables[i].Name) + ", not " + Quoted(def.Name));
            for (const std::string& fault : SchemaFaults(i, t->Header))
                Add(std::string(def.Name) + ": " + fault);
        }
    }

    // Every live record field by field, its blob, and ids rising with the slots.
    void CheckRecords(const TBoxScanTable& T)
    {
        if (T.Table == nullptr || !T.LayoutMatches)
            return; // the schema's lines say why
        const TBoxRecordLayout& layout = *T.Layout;
        // Only records whose layout has a kind get the deleted-flag check.
        const bool isEntry = layout.Kind != ztNone;
        const std::string blobIs = layout.BlobWas;
        std::vector<const TBoxScanRecord*> bySlot;
        for (const TBoxScanRecord& r : T.Records) {
            // Stray records are still checked field by field but take no part in the id order,
            // which is judged by slot.
            if (!r.Stray)
                bySlot.push_back(&r);
            // A record not read whole gets only its reason and no further checks, since its fields
            // were not all read.
            if (!r.Whole) {
                Add(T, r, r.Unread);
                continue;
            }
            for (const auto& [field, fault] : r.DamagedTexts)
                Add(T, r, fault);
            if (r.LooseBytes)
                Add(T, r, "bytes outside the fields are not zero");
            if (isEntry) {
                // The flag byte sits at DeletedOffset in the record data; 0 is the only value that
                // gives no line.
                const uint8_t flag = r.Data[std::size_t(layout.DeletedOffset)];
                if (flag == 1)
                    Add(T, r, "the entry is flagged deleted, which no program does");
                else if (flag > 1)
                    Add(T, r, "the deleted flag is " + Num(flag) + ", not 0");
            }
            // Blobs are compressed in a box, so every blob written holds bytes: none means the
            // record was added and the writing of its blob never happened.
            if (r.Blob == bsNone && &layout != &FolderLayout())
                Add(T, r, "unfinished: " + blobIs + " never stored (a change was interrupted)");
            else if (r.Blob == bsStored && !r.BlobIsText)
                Add(T, r, blobIs + " not stored as code page 936 text");
        }
        // Every id a box gives out is one above the largest live one, and a rebuild copies in id
        // order, so ids rise with the slots.
        std::sort(bySlot.begin(), bySlot.end(),
                  [](const TBoxScanRecord* A, const TBoxScanRecord* B) { return A->Slot < B->Slot; });
        // Each record is compared only with the one in the slot before it. For example, ids 1, 5,
        // 3, 4 by slot report only 3 (3 <= 5), while 4 > 3 passes.
        for (std::size_t i = 1; i < bySlot.size(); ++i)
            if (bySlot[i]->ID <= bySlot[i - 1]->ID)
                Add(T, *bySlot[i], "its id is not above the id " + Num(bySlot[i - 1]->ID) + " of the record before it");
    }

    // Whether a missing folder or entry is the trace of a deletion that did not finish. Category
    // folders are never deleted, so one that is gone was lost.
    std::string WhyMissing(const TBoxScanTable& T, int32_t ID) const
    {
        // In the folder table, ids 1 to 3 are the category folders.
        const bool category = &T == &FScan.Folders() && ID >= 1 && ID <= 3;
        return !category && T.WasDeleted(ID) ? " (it was deleted: a deletion was interrupted)" : "";
    }

    void CheckFolders()
    {
        const TBoxScanTable& folders = FScan.Folders();
        if (folders.Table == nullptr)
            return;
        // Each category folder must exist and, when read whole, have no parent.
        for (int32_t c = 1; c <= 3; ++c) {
            const TBoxScanRecord* r = folders.Find(c);
            if (r == nullptr)
                Add("Folder: the category folder " + Num(c) + " " + Quoted(CategoryFolderName(c)) + " is missing");
            else if (r->Whole && r->Link() != 0)
                Add(folders, *r, "the category folder has the parent folder " + Num(r->Link()));
        }
        for (const TBoxScanRecord& r : folders.Records) {
            // Stray and partly read records are skipped, and so are the categories, which were
            // checked above.
            if (r.Stray || !r.Whole || (r.ID >= 1 && r.ID <= 3))
                continue;
            const int32_t parent = r.Link();
            if (parent == 0)
                Add(folders, r, "a folder other than the three categories has no parent");
            else if (folders.Find(parent) == nullptr)
                Add(folders, r, "its parent folder " + Num(parent) + " does not exist" + WhyMissing(folders, parent));
            else if (FScan.CategoryOf(r.ID) == 0 && InLoop(r.ID))
                Add(folders, r, "it is not below a category: its parents run in a loop");
        }
    }

    // Follows parent links from FolderID and answers true only when the walk comes back to
    // FolderID itself. The walk stops at a missing, unread or parentless folder. It is also capped
    // at one step more than there are folder records, so a loop not passing through FolderID (7 ->
    // 8 -> 9 -> 8) ends at the cap and answers false.
    bool InLoop(int32_t FolderID) const
    {
        const TBoxScanTable& folders = FScan.Folders();
        int32_t id = FolderID;
        for (std::size_t steps = 0; steps <= folders.Records.size(); ++steps) {
            const TBoxScanRecord* r = folders.Find(id);
            if (r == nullptr || !r->Whole || r->Link() == 0)
                return false;
            id = r->Link();
            if (id == FolderID)
                return true;
        }
        return false;
    }

    // Each whole entry of the kind must point at an existing folder below the category whose id
    // equals the kind's value. A category of 0 is not reported here; CheckFolders covers the
    // broken chain or the loop.
    void CheckEntryFolders(TZembraType Kind)
    {
        const TBoxScanTable& entries = FScan.Entries(Kind);
        const TBoxScanTable& folders = FScan.Folders();
        if (folders.Table == nullptr)
            return;
        for (const TBoxScanRecord& r : entries.Records) {
            if (!r.Whole)
                continue;
            const int32_t folder = r.Link();
            const TBoxScanRecord* f = folders.Find(folder);
            if (f == nullptr) {
                Add(entries, r, "its folder " + Num(folder) + " does not exist" + WhyMissing(folders, folder));
                continue;
            }
            const int32_t category = FScan.CategoryOf(folder);
            if (category != 0 && category != Kind)
                Add(entries, r, "its folder " + Num(folder) + " lies below " + CategoryFolderName(category) + ", not " +
                                    CategoryFolderName(Kind));
        }
    }

    // Each whole attachment must name an existing note, checked only when the note table exists. A
    // stored blob's byte count must also equal the size field.
    void CheckAttachmentOwners()
    {
        const TBoxScanTable& attachments = FScan.Attachments();
        const TBoxScanTable& notes = FScan.Entries(ztCommItem);
        for (const TBoxScanRecord& r : attachments.Records) {
            if (!r.Whole)
                continue;
            const int32_t owner = r.Link();
            if (notes.Table != nullptr && notes.Find(owner) == nullptr)
                Add(attachments, r, "its entry note:" + Num(owner) + " does not exist" + WhyMissing(notes, owner));
            const int32_t size = r.IntAt(AttachRec::kFileSize);
            if (r.Blob == bsStored && size != r.BlobSize)
                Add(attachments, r, "its size field says " + Num(size) + " bytes, its content holds " + Num(r.BlobSize));
        }
    }

    TBoxScan& FScan;
    std::vector<std::string>& FLines;
};

} // namespace

// A finding with no table passes through as its text. With a record id, the line uses the scan's
// description when the record is found, and otherwise a plain "table record id" prefix. A record
// id of 0 marks a finding about the table as a whole.
std::string DescribeFinding(const TBoxScan& Scan, const TNorkFinding& Finding)
{
    if (Finding.Table.empty())
        return Finding.Text;
    const TBoxScanTable* table = Scan.TableNamed(Finding.Table);
    if (Finding.RecordID != 0) {
        if (table != nullptr)
            if (const TBoxScanRecord* r = table->Find(Finding.RecordID))
                return Scan.Describe(*table, *r) + ": " + Finding.Text;
        return Finding.Table + " record " + Num(Finding.RecordID) + ": " + Finding.Text;
    }
    return Finding.Table + ": " + Finding.Text;
}

// Answers an empty list when no check found a problem.
std::vector<std::string> CheckBox(TBoxScan& Scan)
{
    std::vector<std::string> lines;
    TBoxChecker(Scan, lines).Run();
    return lines;
}
