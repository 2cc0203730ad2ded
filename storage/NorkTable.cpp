/*
 * Keeps one table of a database file open in memory and carries out every record and blob
 * operation on it through the database's file handle. Open reads and checks the table header, then
 * walks the base and alive record areas to build the id-to-slot map and, when indexes are opened,
 * a chain image each index is built from. Writes build a physical record (prefix, index links,
 * blob descriptors, enciphered data) and put bytes in the file before the header or descriptor
 * that makes them visible, then bring the header copy, map, record cache and open indexes into
 * line. Blob bytes are encoded into blocks padded to a multiple of 64 bytes, usually at the end of
 * the file. Every operation but the constructor, Close and detaching needs an open table, and file
 * access is bracketed by WithFileIO.
 */
#include "storage/NorkTable.h"

#include "dataproc/AnsiText.h"
#include "platform/SecureMemory.h"
#include "platform/Wipe.h"
#include "storage/NorkDatabase.h"
#include "storage/NorkError.h"
#include "storage/NorkFileIO.h"
#include "storage/NorkNames.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Records read ahead into the cache on a miss.
constexpr int kBatchRecords = 100;
// Opening reads the record areas in pieces of about this size.
constexpr int64_t kLoadChunk = 1 << 20;

} // namespace

// FFileIO is only taken from a non-null database so the initializer never dereferences null;
// registering lets the database detach the table later through DetachDatabase.
TNorkTable::TNorkTable(TNorkDatabase* ADatabase)
    : FDatabase(ADatabase), FFileIO(ADatabase != nullptr ? &ADatabase->FileIO() : nullptr), FRecordCache(this)
{
    if (ADatabase == nullptr)
        RaiseNorkError(SNorkDatabaseNil);
    FDatabase->RegisterTable(this);
}

TNorkTable::~TNorkTable()
{
    // After DetachDatabase FDatabase is null, so a detached table does not unregister a second
    // time.
    Close();
    if (FDatabase != nullptr)
        FDatabase->UnregisterTable(this);
}

void TNorkTable::DetachDatabase() noexcept
{
    // Once detached, Open raises SNorkDatabaseClosed and CheckTableActive raises on every
    // operation.
    Close();
    FDatabase = nullptr;
    FFileIO = nullptr;
}

// ---- opening and closing ----

void TNorkTable::Open(const std::string& TableName, bool OpenIndexes)
{
    // Reopening starts from nothing: the previous table's indexes, map and cache are dropped
    // first.
    Close();
    if (FDatabase == nullptr)
        RaiseNorkError(SNorkDatabaseClosed);
    FDatabase->CheckActive();
    FTableIndex = FDatabase->TableIndexOf(TableName);
    if (FTableIndex < 0)
        RaiseNorkError(SNorkTableNotFound, TableName);
    // If anything below raises, the catch calls Close, which clears FActive and every list again.
    FActive = true;
    FOpenIndexes = OpenIndexes;
    try {
        FTableName = TableName;
        FDatabase->WithFileIO([&] { // one handle for header and records
            LoadHeader();
            // LoadRecords and the index constructors rely on these sizes, so they must be derived
            // from the freshly loaded header first.
            FPrefixSize = static_cast<int32_t>(PhyRecPrefixSize(FTableHeader));
            FPhyRecSize = static_cast<int32_t>(PhyRecSizeOf(FTableHeader));
            const bool withIndexes = OpenIndexes && FTableHeader.IndexCount > 0;
            // The image is filled only when indexes are wanted; every TNorkIndex is then built
            // from the same image with its own index number k.
            TNorkChainImage image;
            LoadRecords(withIndexes ? &image : nullptr);
            if (withIndexes)
                for (int k = 0; k < FTableHeader.IndexCount; ++k)
                    FIndexes.push_back(std::make_unique<TNorkIndex>(this, FFileIO, k, image));
        });
    } catch (...) {
        Close();
        throw;
    }
}

void TNorkTable::Reload() noexcept
{
    // Open is given a copy of the name; a failed reopen leaves the table closed instead of
    // raising, as the method is noexcept.
    const std::string name = FTableName;
    try {
        Open(name, FOpenIndexes);
    } catch (...) {
        Close();
    }
}

void TNorkTable::Close()
{
    // Close can run any number of times; the buffers are wiped before release because they hold
    // record bytes, the plain buffer even deciphered ones.
    FActive = false;
    FIndexes.clear();
    FRecordList.Clear();
    FRecordCache.Clear();
    SecureZero(FPhyRecBuffer.data(), FPhyRecBuffer.size());
    FPhyRecBuffer.clear();
    SecureZero(FPlainBuffer.data(), FPlainBuffer.size());
    FPlainBuffer.clear();
    // The database's file handle belongs to whoever opened it (an operation or a bracket) and is
    // closed by them; a table holds none of its own.
}

void TNorkTable::LoadHeader()
{
    FDatabase->WithFileIO([&] {
        // The header is read into a local and adopted only after CheckTableHeader accepts it
        // against the file size, so FTableHeader never holds an unchecked header.
        TTableHeader header{};
        FFileIO->ReadTableHeader(FDatabase->TableTab(), FTableIndex, header);
        CheckTableHeader(header, FFileIO->Size());
        FTableHeader = header;
    });
}

void TNorkTable::SaveHeader()
{
    FDatabase->WithFileIO([&] { WriteHeader(FTableHeader); });
}

void TNorkTable::WriteHeader(const TTableHeader& Header)
{
    // Only the file changes here; callers write a copy of the header and adopt it once the write
    // returned, so a failed write leaves the in-memory header as it was.
    FFileIO->WriteTableHeader(FDatabase->TableTab(), FTableIndex, Header);
}

void TNorkTable::LoadRecords(TNorkChainImage* Image)
{
    FDatabase->WithFileIO([&] {
        FRecordList.Clear();
        const TTableHeader& h = FTableHeader;
        const int64_t recSize = FPhyRecSize;
        // Slots in all: with BaseUseSpace 500 and AliveUseSpace 20 the slots are 0 to 519.
        const int64_t total = int64_t(h.BaseUseSpace) + h.AliveUseSpace;
        // Records per read of about 1 MiB, at least one when a record is larger: with 300-byte
        // records that is 1048576 / 300 = 3495 records per read.
        const int64_t perChunk = std::max<int64_t>(1, kLoadChunk / recSize);
        std::vector<std::pair<int32_t, TMapValue>> live;
        live.reserve(static_cast<std::size_t>(total));
        // The buffer only needs the smaller of the whole table and one chunk.
        std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min(total, perChunk) * recSize));
        const int indexCount = h.IndexCount;
        if (Image != nullptr) {
            Image->IndexCount = indexCount;
            Image->SlotIds.clear();
            Image->SlotIds.reserve(static_cast<std::size_t>(total));
            Image->Links.clear();
            Image->Links.reserve(static_cast<std::size_t>(total * indexCount));
        }

        // Slot numbers run on from the base area into the alive area.
        const auto walk = [&](int64_t offset, int64_t count, int64_t firstSlot) {
            for (int64_t done = 0; done < count;) {
                const int64_t n = std::min(perChunk, count - done);
                // A short read means the header claims slots beyond the end of the file.
                if (FFileIO->ReadAt(offset + done * recSize, chunk.data(), n * recSize) != n * recSize)
                    RaiseFileCorrupt();
                for (int64_t k = 0; k < n; ++k) {
                    const uint8_t* rec = chunk.data() + k * recSize;
                    TPhyRecPrefix prefix;
                    std::memcpy(&prefix, rec, sizeof(prefix));
                    // Only undeleted records enter the map, but the image takes every slot's id
                    // and links, deleted ones too, so chain links given as slot numbers stay
                    // valid.
                    if (prefix.Deleted == 0)
                        live.emplace_back(int32_t(prefix.SysRecordID), firstSlot + done + k);
                    if (Image != nullptr) {
                        Image->SlotIds.push_back(int32_t(prefix.SysRecordID));
                        for (int x = 0; x < indexCount; ++x) {
                            int32_t link;
                            // The links follow the fixed prefix as 4-byte values, one per index in
                            // index order; Links is slot-major, so index x of slot s sits at s *
                            // IndexCount + x.
                            std::memcpy(&link, rec + sizeof(TPhyRecPrefix) + 4 * x, sizeof(link));
                            Image->Links.push_back(link);
                        }
                    }
                }
                done += n;
            }
        };
        // Base slots are numbered from 0; the alive area's slots continue at BaseUseSpace.
        walk(h.BaseDataOfs, h.BaseUseSpace, 0);
        walk(h.AliveDataOfs, h.AliveUseSpace, h.BaseUseSpace);
        // Of an id that occurs twice, the first slot stays.
        FRecordList.Assign(live);
    });
}

// ---- checks and addressing ----

void TNorkTable::CheckTableActive() const
{
    // The database is checked first, so a closed database is reported even while the table's own
    // flag is still set.
    if (FDatabase == nullptr || !FDatabase->Active())
        RaiseNorkError(SNorkDatabaseClosed);
    if (!FActive)
        RaiseNorkError(SNorkTableClosed);
}

void TNorkTable::VerifySignature(const uint8_t* PhyRecBuffer) const
{
    // Only the first byte is compared, and only while FCheckSignature is set.
    if (FCheckSignature && PhyRecBuffer[0] != kPhyRecSignature)
        RaiseFileCorrupt();
}

int64_t TNorkTable::SlotOf(int32_t SysRecordID) const
{
    TMapValue slot = 0;
    // -1 when the id is not in the map.
    return FRecordList.Find(SysRecordID, slot) ? static_cast<int64_t>(slot) : -1;
}

void TNorkTable::SetIndexFirstSlot(int IndexIdx, int32_t Slot)
{
    // The first slot of the chain goes to the file before the in-memory header takes it, as with
    // the other header writes.
    TTableHeader h = FTableHeader;
    h.IndexHeader[IndexIdx].FirstSlot = Slot;
    WriteHeader(h);
    FTableHeader = h;
}

const uint8_t* TNorkTable::PlainRecord(const void* RecordBuffer, int RecordSize)
{
    // The caller's record is cut or zero-padded to RecordSize, with one extra zero byte after it:
    // with RecordSize 100 and 60 bytes given, bytes 60 to 100 of the 101-byte buffer are zero. A
    // negative size counts as 0.
    const int32_t recordSize = FTableHeader.RecordSize;
    FPlainBuffer.resize(static_cast<std::size_t>(recordSize) + 1);
    const std::size_t n = static_cast<std::size_t>(std::clamp(RecordSize, 0, recordSize));
    std::memcpy(FPlainBuffer.data(), RecordBuffer, n);
    std::memset(FPlainBuffer.data() + n, 0, FPlainBuffer.size() - n);
    return FPlainBuffer.data();
}

int64_t TNorkTable::SlotOffset(const TTableHeader& Header, int64_t Slot) const
{
    // Slots below BaseUseSpace lie in the base area; with BaseUseSpace 500, slot 503 lies at
    // AliveDataOfs + 3 * FPhyRecSize.
    if (Slot < Header.BaseUseSpace)
        return Header.BaseDataOfs + Slot * FPhyRecSize;
    return Header.AliveDataOfs + (Slot - Header.BaseUseSpace) * FPhyRecSize;
}

int64_t TNorkTable::GetRecordOffset(int32_t SysRecordID) const
{
    const int64_t slot = SlotOf(SysRecordID);
    if (slot < 0)
        RaiseNorkError(SNorkRecordNotFound, SysRecordID);
    // A slot in the map beyond the used slots means the map and the header disagree.
    if (slot >= int64_t(FTableHeader.BaseUseSpace) + FTableHeader.AliveUseSpace)
        RaiseFileCorrupt();
    return SlotOffset(FTableHeader, slot);
}

void TNorkTable::BuildPhyRecord(uint8_t* PhyRecBuffer, const void* RecordBuffer, int RecordSize, int32_t SysRecordID)
{
    // Zeroing the whole physical record leaves every index link and blob descriptor zero; the
    // prefix carries the signature, a deleted byte of 0 and the id.
    std::memset(PhyRecBuffer, 0, static_cast<std::size_t>(FPhyRecSize));
    const TPhyRecPrefix prefix{kPhyRecSignature, 0, SysRecordID};
    std::memcpy(PhyRecBuffer, &prefix, sizeof(prefix));
    const int dataSize = FTableHeader.RecordSize;
    const int n = std::clamp(RecordSize, 0, dataSize);
    uint8_t* data = PhyRecBuffer + FPrefixSize;
    std::memcpy(data, RecordBuffer, static_cast<std::size_t>(n));
    // The whole data part is enciphered, zero padding included, so a short record reads back.
    if (FDatabase->Encrypted())
        FDatabase->EncodeRecordBuffer(data, data, dataSize, true);
}

int TNorkTable::ReadRecordBatch(int32_t SysRecordID, TMemoryStream& Stream)
{
    // Reads ahead from the id's slot up to 100 physical records, never past the end of its own
    // area, as the two areas need not be adjacent.
    const int64_t slot = SlotOf(SysRecordID);
    if (slot < 0)
        RaiseNorkError(SNorkRecordNotFound, SysRecordID);
    const TTableHeader& h = FTableHeader;
    const int64_t areaEnd = slot < h.BaseUseSpace ? int64_t(h.BaseUseSpace) : int64_t(h.BaseUseSpace) + h.AliveUseSpace;
    if (slot >= areaEnd)
        RaiseFileCorrupt();
    // With BaseUseSpace 500, slot 450 gives 50 records; with AliveUseSpace 30, slot 520 gives 530
    // - 520 = 10.
    const int count = static_cast<int>(std::min<int64_t>(kBatchRecords, areaEnd - slot));
    const int64_t bytes = int64_t(count) * FPhyRecSize;
    const int64_t offset = SlotOffset(h, slot);
    Stream.SetSize(bytes);
    FDatabase->WithFileIO([&] {
        if (FFileIO->ReadAt(offset, Stream.Memory(), bytes) != bytes)
            RaiseFileCorrupt();
    });
    return count;
}

// ---- record operations ----

void TNorkTable::BeginUpdate()
{
    CheckTableActive();
    FDatabase->BeginUpdate();
}

void TNorkTable::EndUpdate()
{
    CheckTableActive();
    FDatabase->EndUpdate();
}

void TNorkTable::CancelUpdate() noexcept
{
    // Without the active check, a cancel still reaches the database in cleanup after the table was
    // closed.
    if (FDatabase != nullptr)
        FDatabase->CancelUpdate();
}

int32_t TNorkTable::AppendRecord(const void* RecordBuffer, int RecordSize, int32_t SysRecordID)
{
    return AppendRecord(RecordBuffer, RecordSize, SysRecordID, std::vector<TBlobInput>());
}

namespace {

std::vector<TBlobInput> BlobInputsOf(const std::vector<TMemoryStream*>& Blobs)
{
    // A null stream gives an input without Read, which StoreNewBlocks skips, so that blob keeps
    // what it holds.
    std::vector<TBlobInput> inputs(Blobs.size());
    for (std::size_t b = 0; b < Blobs.size(); ++b)
        if (Blobs[b] != nullptr)
            inputs[b] = BlobInputOf(*Blobs[b]);
    return inputs;
}

} // namespace

int32_t TNorkTable::AppendRecord(const void* RecordBuffer, int RecordSize, int32_t SysRecordID,
                                 const std::vector<TMemoryStream*>& Blobs)
{
    return AppendRecord(RecordBuffer, RecordSize, SysRecordID, BlobInputsOf(Blobs));
}

int32_t TNorkTable::AppendRecord(const void* RecordBuffer, int RecordSize, int32_t SysRecordID,
                                 const std::vector<TBlobInput>& Blobs)
{
    CheckTableActive();
    // Blob indexes are checked before any file access, so a bad one raises without anything
    // written.
    for (std::size_t b = 0; b < Blobs.size(); ++b)
        if (Blobs[b].Read)
            CheckBlobIndex(static_cast<int>(b));
    return FDatabase->WithFileIO([&] {
        int32_t id = SysRecordID;
        // An id below 1 asks for one past the last key in the map, or 1 when that key is 0 or
        // less.
        if (id < 1) {
            const int32_t last = std::max<int32_t>(FRecordList.LastKey(), 0);
            if (last == INT32_MAX)
                RaiseNorkError(SNorkRecordIdOverflow, last);
            id = last + 1;
        } else if (FRecordList.KeyExists(id)) {
            RaiseNorkError(SNorkRecordExists, id);
        }

        // Work on a copy: the header in memory changes only once the file has the record.
        TTableHeader h = FTableHeader;
        const int64_t recSize = FPhyRecSize;
        // The first append creates the alive area at the end of the file with InitAliveCapa slots.
        if (h.AliveCapacity == 0) {
            if (h.InitAliveCapa < 1)
                RaiseFileCorrupt();
            h.AliveDataOfs = static_cast<int32_t>(FFileIO->AppendBlock(int64_t(h.InitAliveCapa) * recSize));
            h.AliveCapacity = h.InitAliveCapa;
        }
        // Example: capacity 8 and 8 slots used. When the area ends the file, 8 more slots are
        // appended, giving 16 in a row; otherwise the 8 used slots are first copied to the end,
        // and the old area becomes dead space.
        if (h.AliveUseSpace >= h.AliveCapacity) {
            // Grow by doubling; an area that no longer ends the file moves to the end first.
            // Slot numbers stay, so links between records stay valid.
            const int64_t used = int64_t(h.AliveUseSpace) * recSize;
            const int64_t size = FFileIO->Size();
            if (h.AliveDataOfs + used != size) {
                FFileIO->CopyBlock(h.AliveDataOfs, size, used);
                h.AliveDataOfs = static_cast<int32_t>(size);
            }
            FFileIO->AppendBlock(int64_t(h.AliveCapacity) * recSize);
            h.AliveCapacity *= 2;
        }
        // The new record's place within the alive area; its slot number adds BaseUseSpace.
        const int64_t areaSlot = h.AliveUseSpace;
        ++h.AliveUseSpace;

        if (FPhyRecBuffer.size() != std::size_t(recSize))
            FPhyRecBuffer.assign(std::size_t(recSize), 0);
        uint8_t* phy = FPhyRecBuffer.data();
        BuildPhyRecord(phy, RecordBuffer, RecordSize, id);
        // The blobs' blocks, then the record, then the header that makes it visible: an
        // interrupted append never leaves a used slot without its record, nor a record without
        // the blob bytes it points at.
        StoreNewBlocks(Blobs, phy, nullptr);
        // The record lands in its slot before the header that counts it is written.
        FFileIO->WriteAt(h.AliveDataOfs + areaSlot * recSize, phy, recSize);
        WriteHeader(h);
        FTableHeader = h;

        const int64_t slot = h.BaseUseSpace + areaSlot;
        // Map, cache and indexes change only after the file holds both record and header.
        FRecordList.Add(id, static_cast<TMapValue>(slot));
        FRecordCache.Add(id, phy);
        if (!FIndexes.empty()) {
            // Indexes take their keys from the plain record, not from the enciphered physical one;
            // the plain copy is wiped right after.
            const uint8_t* plain = PlainRecord(RecordBuffer, RecordSize);
            for (auto& index : FIndexes)
                index->InsertID(id, slot, plain);
            SecureZero(FPlainBuffer.data(), FPlainBuffer.size());
        }
        return id;
    });
}

void TNorkTable::DeleteRecord(int32_t SysRecordID)
{
    CheckTableActive();
    FDatabase->WithFileIO([&] {
        // Raises SNorkRecordNotFound for an unknown id; the header is not changed, so the slot
        // stays counted in the used space and the next load skips it as deleted.
        const int64_t offset = GetRecordOffset(SysRecordID);
        const uint8_t deleted = 1;
        FFileIO->WriteAt(offset + offsetof(TPhyRecPrefix, Deleted), &deleted, 1);
        // The indexes go first: they find the id's stored key through its slot in the map.
        for (auto& index : FIndexes)
            index->RemoveID(SysRecordID);
        FRecordList.Delete(SysRecordID);
        FRecordCache.Delete(SysRecordID);
    });
}

void TNorkTable::ModifyRecord(int32_t SysRecordID, const void* RecordBuffer, int RecordSize)
{
    ModifyRecord(SysRecordID, RecordBuffer, RecordSize, std::vector<TBlobInput>());
}

void TNorkTable::ModifyRecord(int32_t SysRecordID, const void* RecordBuffer, int RecordSize,
                              const std::vector<TMemoryStream*>& Blobs)
{
    ModifyRecord(SysRecordID, RecordBuffer, RecordSize, BlobInputsOf(Blobs));
}

void TNorkTable::ModifyRecord(int32_t SysRecordID, const void* RecordBuffer, int RecordSize,
                              const std::vector<TBlobInput>& Blobs)
{
    CheckTableActive();
    // Set only when at least one blob entry carries a source.
    bool withBlobs = false;
    for (std::size_t b = 0; b < Blobs.size(); ++b)
        if (Blobs[b].Read) {
            CheckBlobIndex(static_cast<int>(b));
            withBlobs = true;
        }
    FDatabase->WithFileIO([&] {
        const int64_t offset = GetRecordOffset(SysRecordID);
        if (FPhyRecBuffer.size() != std::size_t(FPhyRecSize))
            FPhyRecBuffer.assign(std::size_t(FPhyRecSize), 0);
        uint8_t* phy = FPhyRecBuffer.data();
        BuildPhyRecord(phy, RecordBuffer, RecordSize, SysRecordID);
        // The current descriptors are read (and checked) into both the old image and the new
        // record, so blobs not being replaced keep theirs and StoreNewBlocks overwrites only the
        // rest. The write starts after the links, so the chains in the file are untouched.
        if (withBlobs) {
            // Descriptors and data sit side by side: one write changes both.
            const int64_t descriptors = int64_t(sizeof(TPhyRecPrefix)) + 4 * int64_t(FTableHeader.IndexCount);
            std::vector<uint8_t> old(static_cast<std::size_t>(FPhyRecSize), 0);
            for (int b = 0; b < FTableHeader.BlobCount; ++b) {
                const int64_t at = descriptors + int64_t(sizeof(TBlobInfo)) * b;
                const TBlobInfo info = ReadBlobInfo(offset + at);
                std::memcpy(old.data() + at, &info, sizeof(info));
                std::memcpy(phy + at, &info, sizeof(info));
            }
            StoreNewBlocks(Blobs, phy, old.data());
            FFileIO->WriteAt(offset + descriptors, phy + descriptors, FPhyRecSize - descriptors);
        } else {
            // Without blobs only the data part is written, leaving links and descriptors in the
            // file as they are.
            FFileIO->WriteAt(offset + FPrefixSize, phy + FPrefixSize, FPhyRecSize - FPrefixSize);
        }
        // Only the data part of a cached copy is ever read; its links and descriptors are zero.
        FRecordCache.Add(SysRecordID, phy);
        if (!FIndexes.empty()) {
            // The slot stays the same; each index drops the old key and takes the new one.
            const int64_t slot = SlotOf(SysRecordID);
            const uint8_t* plain = PlainRecord(RecordBuffer, RecordSize);
            for (auto& index : FIndexes) {
                index->RemoveID(SysRecordID);
                index->InsertID(SysRecordID, slot, plain);
            }
            SecureZero(FPlainBuffer.data(), FPlainBuffer.size());
        }
    });
}

void TNorkTable::ReadRecordData(int32_t SysRecordID, void* RecordBuffer)
{
    // No active check here; both ReadRecord overloads check before calling. Only the data part is
    // copied and then deciphered in place in the caller's buffer, which must hold RecordSize
    // bytes.
    if (FPhyRecBuffer.size() != std::size_t(FPhyRecSize))
        FPhyRecBuffer.assign(std::size_t(FPhyRecSize), 0);
    uint8_t* phy = FPhyRecBuffer.data();
    FRecordCache.Get(SysRecordID, phy);
    const int dataSize = FTableHeader.RecordSize;
    std::memcpy(RecordBuffer, phy + FPrefixSize, static_cast<std::size_t>(dataSize));
    if (FDatabase->Encrypted())
        FDatabase->DecodeRecordBuffer(RecordBuffer, RecordBuffer, dataSize, true);
}

void TNorkTable::ReadRawRecord(int32_t SysRecordID, uint8_t* PhyRecBuffer)
{
    // The physical record comes back as the cache holds it, the data part still enciphered; the
    // buffer must hold FPhyRecSize bytes.
    CheckTableActive();
    if (!FRecordList.KeyExists(SysRecordID))
        RaiseNorkError(SNorkRecordNotFound, SysRecordID);
    FRecordCache.Get(SysRecordID, PhyRecBuffer);
}

bool TNorkTable::ReadRecord(int RecordIndex, int32_t& SysRecordID, void* RecordBuffer)
{
    CheckTableActive();
    // RecordIndex is a position in the map's ascending id order; out of range answers false
    // instead of raising.
    if (RecordIndex < 0 || RecordIndex >= FRecordList.Count())
        return false;
    const int32_t id = FRecordList.KeyAt(RecordIndex);
    ReadRecordData(id, RecordBuffer);
    SysRecordID = id;
    return true;
}

bool TNorkTable::ReadRecord(int32_t SysRecordID, void* RecordBuffer)
{
    CheckTableActive();
    if (!FRecordList.KeyExists(SysRecordID))
        return false;
    ReadRecordData(SysRecordID, RecordBuffer);
    return true;
}

int TNorkTable::FindRecord(int32_t SysRecordID) const
{
    return FRecordList.IndexOfKey(SysRecordID);
}

int32_t TNorkTable::GetSysRecordID(int RecordIndex) const
{
    int32_t id = 0;
    TMapValue slot = 0;
    // -1 when RecordIndex is out of range.
    return FRecordList.GetItem(RecordIndex, id, slot) ? id : -1;
}

void TNorkTable::EmptyTable()
{
    CheckTableActive();
    FDatabase->WithFileIO([&] {
        // Only the header changes: the base area is given up and both used counts drop to 0, while
        // the alive area keeps its place and capacity, so later appends start again at its first
        // slot and old records and blob blocks become dead space.
        TTableHeader h = FTableHeader;
        h.BaseDataOfs = 0;
        h.BaseUseSpace = 0;
        h.AliveUseSpace = 0;
        // Every chain of an empty table is empty, also those of indexes not open here.
        for (int k = 0; k < h.IndexCount; ++k)
            h.IndexHeader[k].FirstSlot = -1;
        WriteHeader(h);
        FTableHeader = h;
        FRecordList.Clear();
        FRecordCache.Clear();
        for (auto& index : FIndexes)
            index->ClearList();
    });
}

std::string TNorkTable::FileName() const
{
    // Empty when the table is detached or the database is not active.
    return FDatabase != nullptr && FDatabase->Active() ? FDatabase->FileName() : std::string();
}

TNorkIndex* TNorkTable::GetIndex(const std::string& Value)
{
    // The name is put into its stored form and compared without case; only the indexes opened with
    // the table are searched.
    const std::string stored = StoredName(Value);
    for (auto& index : FIndexes)
        if (SameText(index->IndexName(), stored))
            return index.get();
    RaiseNorkError(SNorkIndexNotFound, Value);
}

// ---- blobs ----

void TNorkTable::CheckBlobIndex(int BlobIndex) const
{
    // Valid indexes are 0 to BlobCount - 1.
    if (BlobIndex < 0 || BlobIndex >= FTableHeader.BlobCount)
        RaiseNorkError(SNorkBlobIndexOutOfBounds);
}

int64_t TNorkTable::BlobInfoOffset(int32_t SysRecordID, int BlobIndex) const
{
    // The descriptors follow the prefix and one 4-byte link per index: with IndexCount 2, blob 1
    // lies 8 + sizeof(TBlobInfo) bytes past the prefix. Raises for an unknown id through
    // GetRecordOffset.
    return GetRecordOffset(SysRecordID) + int64_t(sizeof(TPhyRecPrefix)) + 4 * int64_t(FTableHeader.IndexCount) +
           int64_t(sizeof(TBlobInfo)) * BlobIndex;
}

TBlobInfo TNorkTable::ReadBlobInfo(int64_t Offset)
{
    TBlobInfo info{};
    // A short read and a descriptor CheckBlobInfo rejects both raise.
    if (FFileIO->ReadAt(Offset, &info, sizeof(info)) != int64_t(sizeof(info)))
        RaiseFileCorrupt();
    CheckBlobInfo(info);
    return info;
}

void TNorkTable::CheckBlobInfo(const TBlobInfo& info)
{
    // A descriptor is trusted only as far as the file bears it out: a block that was never
    // written has no bytes, and a written one lies after the fixed part, inside the file, and
    // holds its stored bytes.
    if (info.DataOfs == 0) {
        // Example: DataOfs 0 with StoredSize 5 is rejected, as is StoredSize 130 with Capacity
        // 128.
        if (info.StoredSize != 0 || info.Capacity != 0)
            RaiseFileCorrupt();
    } else if (info.DataOfs < kFixedPartSize || info.StoredSize < 0 || info.Capacity < info.StoredSize ||
               info.Capacity % 64 != 0 || int64_t(info.DataOfs) + info.Capacity > FFileIO->Size()) {
        RaiseFileCorrupt();
    }
}

int64_t TNorkTable::EncodeAt(const TBlobInput& Input, int64_t DataOfs)
{
    // Each piece the encoder produces is written at the running end after CheckGrowth; the result
    // is the stored size, which the codec may make differ from Input.Size.
    int64_t end = DataOfs;
    TBlobEncoder encoder(*FDatabase, FDatabase->Compressed(), FDatabase->Encrypted(), Input.Size,
                         [&](uint8_t* Data, int64_t Size) {
                             FFileIO->CheckGrowth(end + Size);
                             FFileIO->WriteAt(end, Data, Size);
                             end += Size;
                         });
    // The piece buffer holds at least one byte even for an empty input, and at most kBlobPiece.
    TSecureArray<uint8_t> piece(std::size_t(std::clamp<int64_t>(Input.Size, 1, kBlobPiece)));
    for (int64_t left = Input.Size; left > 0;) {
        const int64_t got = Input.Read(piece.get(), std::min(left, static_cast<int64_t>(piece.size())));
        // A source that gives nothing before Size bytes were read raises instead of storing a
        // short blob.
        if (got <= 0)
            RaiseNorkError(SNorkBlobSourceShort);
        encoder.Put(piece.get(), got);
        left -= got;
    }
    encoder.Finish();
    return encoder.StoredSize();
}

void TNorkTable::WriteZeros(int64_t At, int64_t End)
{
    static const uint8_t zeros[4096] = {};
    // Writes at most 4096 bytes at a time; nothing when At is already at End.
    while (At < End) {
        const int64_t n = std::min<int64_t>(End - At, sizeof(zeros));
        FFileIO->WriteAt(At, zeros, n);
        At += n;
    }
}

TBlobInfo TNorkTable::EncodeNewBlock(const TBlobInput& Input)
{
    FFileIO->CheckGrowth(Input.Size); // DataSize is a 32-bit value too
    // A new block always starts at the current end of the file.
    const int64_t dataOfs = FFileIO->Size();
    const int64_t size = EncodeAt(Input, dataOfs);
    TBlobInfo info{};
    info.DataSize = static_cast<int32_t>(Input.Size);
    if (size == 0)
        return info; // nothing stored: the blob reads as never written
    // Rounds up to the next multiple of 64 strictly above the stored size, so there is always
    // padding: 100 gives 128, 128 gives 192.
    const int64_t capacity = size - size % 64 + 64;
    FFileIO->CheckGrowth(dataOfs + capacity);
    WriteZeros(dataOfs + size, dataOfs + capacity);
    info.DataOfs = static_cast<int32_t>(dataOfs);
    info.StoredSize = static_cast<int32_t>(size);
    info.Capacity = static_cast<int32_t>(capacity);
    return info;
}

bool TNorkTable::SameBytes(int64_t A, int64_t B, int64_t Count)
{
    // Compares in pieces of up to 64 KiB; a short read counts as different, and a Count of 0
    // answers true.
    std::vector<uint8_t> a(static_cast<std::size_t>(std::min<int64_t>(Count, 1 << 16)));
    std::vector<uint8_t> b(a.size());
    for (int64_t done = 0; done < Count;) {
        const int64_t n = std::min<int64_t>(Count - done, static_cast<int64_t>(a.size()));
        if (FFileIO->ReadAt(A + done, a.data(), n) != n || FFileIO->ReadAt(B + done, b.data(), n) != n ||
            std::memcmp(a.data(), b.data(), static_cast<std::size_t>(n)) != 0)
            return false;
        done += n;
    }
    return true;
}

void TNorkTable::StoreNewBlocks(const std::vector<TBlobInput>& Blobs, uint8_t* Phy, const uint8_t* OldPhy)
{
    const int64_t descriptors = int64_t(sizeof(TPhyRecPrefix)) + 4 * int64_t(FTableHeader.IndexCount);
    for (std::size_t b = 0; b < Blobs.size(); ++b) {
        // Entries without a source leave the descriptor already in Phy as it is.
        if (!Blobs[b].Read)
            continue;
        const int64_t at = descriptors + int64_t(sizeof(TBlobInfo)) * int64_t(b);
        TBlobInfo old{};
        // For a new record OldPhy is null, so the old descriptor stays zero and every new block is
        // kept.
        if (OldPhy != nullptr)
            std::memcpy(&old, OldPhy + at, sizeof(old));
        TBlobInfo info = EncodeNewBlock(Blobs[b]);
        // The Reserved field is carried over from the old descriptor, not made by the encoder.
        info.Reserved = old.Reserved;
        if (OldPhy != nullptr && info.DataSize == old.DataSize && info.StoredSize == old.StoredSize &&
            (old.StoredSize == 0 || SameBytes(old.DataOfs, info.DataOfs, old.StoredSize))) {
            // The same stored bytes (the codec is deterministic) need no new block: the one just
            // appended goes again.
            if (info.DataOfs != 0)
                FFileIO->Truncate(info.DataOfs);
            continue;
        }
        // Reached for a new record or changed bytes; a reused block skips this, leaving the old
        // descriptor that ModifyRecord placed in Phy.
        std::memcpy(Phy + at, &info, sizeof(info));
    }
}

int32_t TNorkTable::ReadBlobPieces(int32_t SysRecordID, int BlobIndex,
                                   const std::function<void(TBlobDecoder& Content)>& Use)
{
    CheckTableActive();
    CheckBlobIndex(BlobIndex);
    // Answers the stored size, or 0 without calling Use for a blob never written. The decoder
    // pulls stored bytes through the callback while Use runs inside this bracket, so Use must
    // finish with the decoder before returning.
    return FDatabase->WithFileIO([&] {
        const TBlobInfo info = ReadBlobInfo(BlobInfoOffset(SysRecordID, BlobIndex));
        if (info.DataOfs == 0)
            return int32_t(0);
        const int64_t dataOfs = info.DataOfs;
        TBlobDecoder decoder(*FDatabase, FDatabase->Compressed(), FDatabase->Encrypted(), info.StoredSize,
                             info.DataSize, [&](int64_t At, uint8_t* Buffer, int64_t Count) {
                                 if (FFileIO->ReadAt(dataOfs + At, Buffer, Count) != Count)
                                     RaiseFileCorrupt();
                             });
        Use(decoder);
        return info.StoredSize;
    });
}

int32_t TNorkTable::ReadBlob(int32_t SysRecordID, int BlobIndex, TMemoryStream& BlobStream)
{
    // The stream is emptied once the descriptor was read, also when decoding then fails.
    bool decoded = false;
    const int32_t stored = ReadBlobPieces(SysRecordID, BlobIndex, [&](TBlobDecoder& Content) {
        decoded = true;
        BlobStream.Clear();
        uint8_t piece[16384];
        try {
            for (int64_t n; (n = Content.Read(piece, sizeof(piece))) > 0;)
                BlobStream.Write(piece, n);
        } catch (...) {
            // The piece buffer is wiped on both paths, as it holds decoded bytes.
            SecureZero(piece, sizeof(piece));
            BlobStream.Clear();
            throw;
        }
        SecureZero(piece, sizeof(piece));
    });
    if (!decoded)
        BlobStream.Clear(); // never written
    return stored;
}

int32_t TNorkTable::ReadBlob(int32_t SysRecordID, int BlobIndex, std::string& BlobString)
{
    TMemoryStream stream;
    const int32_t stored = ReadBlob(SysRecordID, BlobIndex, stream);
    // The stored bytes are taken as ANSI text and converted to UTF-8.
    BlobString = AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(stream.Memory()),
                                             static_cast<std::size_t>(stream.Size())));
    return stored;
}

int32_t TNorkTable::WriteBlob(int32_t SysRecordID, int BlobIndex, TMemoryStream& BlobStream)
{
    return WriteBlobPieces(SysRecordID, BlobIndex, BlobInputOf(BlobStream));
}

int32_t TNorkTable::WriteBlobPieces(int32_t SysRecordID, int BlobIndex, const TBlobInput& Input)
{
    CheckTableActive();
    CheckBlobIndex(BlobIndex);
    return FDatabase->WithFileIO([&] {
        const int64_t at = BlobInfoOffset(SysRecordID, BlobIndex);
        // The old descriptor is checked before any byte is written.
        const TBlobInfo old = ReadBlobInfo(at);
        FFileIO->CheckGrowth(Input.Size); // DataSize is a 32-bit value too
        const int64_t fileSize = FFileIO->Size();
        // A block that ends the file is written where it is, whatever its new size; any other
        // block's new bytes go to the end of the file first, as it is not known before they are
        // made whether they fit the old block.
        const bool endsFile = old.DataOfs != 0 && int64_t(old.DataOfs) + old.Capacity == fileSize;
        const int64_t start = endsFile ? int64_t(old.DataOfs) : fileSize;
        const int64_t size = EncodeAt(Input, start);
        TBlobInfo info = old;
        info.DataSize = static_cast<int32_t>(Input.Size);
        // A blob never written has DataOfs 0 and capacity 0: a non-empty result then always takes
        // the new block, and an empty one keeps DataOfs 0, truncates nothing and pads nothing.
        int64_t capacity = old.Capacity;
        int64_t dataOfs = old.DataOfs;
        if (size > old.Capacity) {
            // Grown where it is (a block that ends the file), else a new block at the end; the
            // old one becomes dead space.
            dataOfs = start;
            capacity = size - size % 64 + 64;
        } else if (start != dataOfs) {
            // It fits the old block: it moves there and the file gets its old end back.
            if (size > 0)
                FFileIO->CopyBlock(start, dataOfs, size);
            // The file returns to its size before encoding, dropping the temporary copy at its
            // end.
            FFileIO->Truncate(fileSize);
        }
        FFileIO->CheckGrowth(dataOfs + capacity);
        // The bytes between the stored size and the capacity are zeroed, also when a block shrinks
        // where it is.
        if (capacity > 0)
            WriteZeros(dataOfs + size, dataOfs + capacity);
        info.DataOfs = static_cast<int32_t>(dataOfs);
        info.StoredSize = static_cast<int32_t>(size);
        info.Capacity = static_cast<int32_t>(capacity);
        // The block first, then the descriptor that points at it.
        FFileIO->WriteAt(at, &info, sizeof(info));
        // The cached copy of the record is dropped once its descriptor changed in the file.
        FRecordCache.Delete(SysRecordID);
        return info.StoredSize;
    });
}

int32_t TNorkTable::WriteBlob(int32_t SysRecordID, int BlobIndex, const std::string& BlobString)
{
    TMemoryStream stream;
    BlobTextToStream(BlobString, stream);
    return WriteBlob(SysRecordID, BlobIndex, stream);
}

void BlobTextToStream(const std::string& BlobString, TMemoryStream& Stream)
{
    // The text becomes ANSI bytes, the stream is rewound so WriteBlob reads from its start, and
    // the converted copy is wiped.
    std::string bytes = Utf8ToAnsi(BlobString);
    Stream.Clear();
    Stream.Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    Stream.SetPosition(0);
    WipeString(bytes);
}
