/*
 * Creates, opens and alters a database file: the fixed header image, the table catalogue, the
 * table headers with their indexes, and the key, comment and extra-data blocks. Changes are
 * bracketed by AcquireFileIO and ReleaseFileIO. These open the handle, count nested use in
 * FUpdateCount and, for savepoints, flush the change on the outermost release or take it back as a
 * whole through CancelFileIO. ReloadAfterUndo then brings memory back in line with the file. The
 * compress and encrypt managers are shared state behind FDPCSect, while NewCodec hands out a
 * separately keyed copy.
 */
#include "storage/NorkDatabase.h"

#include "storage/NorkBlobStream.h"

#include "dataproc/AnsiText.h"
#include "platform/FilePaths.h"
#include "dataproc/FileStream.h"
#include "dataproc/NorkCipher.h"
#include "platform/Wipe.h"
#include "storage/NorkCodec.h"
#include "storage/NorkError.h"
#include "storage/NorkNames.h"
#include "storage/NorkTable.h"
#include "storage/WipedValue.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Room past a blob's bytes for the stored block's rounding (to 64 bytes, and 64 more), so a block
// enciphered into a fresh stream is written from it without moving.
constexpr int64_t kBlobSlack = 128;

// Formats a pointer with %p, so that an in-memory database can be named in the invalid-file error
// where a file database gives its path.
std::string AddressText(const void* P)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%p", P);
    return text;
}

} // namespace

TNorkDatabase::TNorkDatabase()
    : FCompressMgr(std::make_unique<TCompressMgr>()), FEncryptMgr(std::make_unique<TEncryptMgr>())
{
}

TNorkDatabase::~TNorkDatabase()
{
    try {
        Close();
    } catch (...) {
        // Destruction cannot report a failed flush; the handle is closed regardless.
    }
    // Tables that outlive the database are told to drop their link to it.
    for (TNorkTable* table : FTables)
        table->DetachDatabase();
    FTables.clear();
}

// The password is hashed in its ANSI form, the same bytes OpenDatabase and NewCodec key the cipher
// with, and the converted copy is wiped before returning. Open and RestorePassword compare this
// digest with the stored HashPassword.
std::string TNorkDatabase::HashString(std::string_view Password)
{
    std::string bytes = Utf8ToAnsi(Password);
    std::string digest = THash_SHA::CalcString(nullptr, bytes);
    WipeString(bytes);
    return digest;
}

// ---- creating and opening ----

bool TNorkDatabase::CreateDatabase(const std::string& FileName)
{
    // A plain database: no compression, no encryption and no password.
    return CreateDatabase(FileName, false, std::string(), false, std::string(), std::string());
}

void TNorkDatabase::NewFileImage(TMemoryStream& Image, bool CompressBlob, const std::string& CompressAlgoName,
                                 bool Encrypt, const std::string& EncryptAlgoName, std::string_view Password)
{
    TWipedValue<uint8_t[kFixedPartSize]> image;
    uint8_t* out = image.Value;
    std::memcpy(out + kMagicOfs, "NORK", 4);
    std::memcpy(out + kVersionOfs, "1.0", 3);

    TCommentsBlock comments{};
    // With encryption the empty comments block is enciphered under the password, so GetComments on
    // the new file deciphers it to empty text.
    if (Encrypt)
        EncodeBlock(&comments, sizeof(comments), EncryptAlgoName, Password);
    std::memcpy(out + kCommentsOfs, &comments, sizeof(comments));

    TDBOptions options{};
    options.CompressBlob = CompressBlob ? 1 : 0;
    StrToAnsiField(options.CompressAlgoName, sizeof(options.CompressAlgoName), CompressAlgoName);
    options.Encrypt = Encrypt ? 1 : 0;
    StrToAnsiField(options.EncryptAlgoName, sizeof(options.EncryptAlgoName), EncryptAlgoName);
    std::memcpy(out + kDBOptionsOfs, &options, sizeof(options));

    TWipedValue<TDBKeyData> keyData;
    // The key data holds the password's digest and is enciphered with a fixed algorithm and no
    // password, whatever algorithm the database itself uses.
    StrToAnsiField(keyData.Value.HashPassword, sizeof(keyData.Value.HashPassword), HashString(Password));
    EncodeBlock(&keyData.Value, sizeof(keyData.Value), "Blowfish", std::string());
    std::memcpy(out + kDBKeyDataOfs, &keyData.Value, sizeof(keyData.Value));
    // Both catalogue copies stay zero: no tables.

    Image.Clear();
    Image.Write(out, kFixedPartSize);
    // Rewound so that a caller reads the image from its start.
    Image.SetPosition(0);
}

bool TNorkDatabase::CreateDatabase(const std::string& FileName, bool CompressBlob, const std::string& CompressAlgoName,
                                   bool Encrypt, const std::string& EncryptAlgoName, std::string_view Password)
{
    TMemoryStream image;
    NewFileImage(image, CompressBlob, CompressAlgoName, Encrypt, EncryptAlgoName, Password);
    try {
        // A short write or a file error answers false; any other exception passes on to the
        // caller.
        TFileStream file(FileName, fmCreate, shDenyNone);
        if (file.Write(image.Memory(), image.Size()) != image.Size())
            return false;
        file.Flush();
    } catch (const EFileError&) {
        return false;
    }
    return true;
}

bool TNorkDatabase::Open(const std::string& AFileName, std::string_view APassword)
{
    const TSecretString password(APassword); // closing wipes FPassword, which it may show
    Close();
    FInMemory = false;
    FFileName = FullPath(AFileName);
    FMemStream = nullptr;
    return OpenDatabase(password);
}

bool TNorkDatabase::Open(TMemoryStream* AStream, std::string_view APassword)
{
    const TSecretString password(APassword); // closing wipes FPassword, which it may show
    Close();
    FInMemory = true;
    FMemStream = AStream;
    FFileName.clear();
    return OpenDatabase(password);
}

bool TNorkDatabase::OpenDatabase(std::string_view APassword)
{
    bool accepted = false;
    try {
        // The checks run in order: the file's mark, then its version, then the size of the fixed
        // part. For a file the anchor is checked last, so a swap between taking the handle and
        // anchoring is reported as a replacement.
        accepted = WithFileIO([&] {
            if (!FFileIO.IsValidDBFile())
                RaiseNorkError(SNorkInvalidFile, FInMemory ? AddressText(FMemStream) : FFileName);
            if (!FFileIO.IsValidVersion())
                RaiseNorkError(SNorkVersionTooHigh);
            if (FFileIO.Size() < kFixedPartSize)
                RaiseFileCorrupt();
            if (!FInMemory) {
                FFileAnchor.Open(FFileName);
                if (!FFileAnchor.Holds(FFileIO.Handle()))
                    RaiseFileReplaced(ffReplaced);
            }
            // The catalogue, options and key data are read before the algorithms are set up,
            // because InitAlgorithms takes the algorithm names from FDBOptions.
            LoadTableTab();
            FFileIO.ReadDBOptions(FDBOptions);
            ReadKeyData();
            InitAlgorithms();
            LoadTableNames();
            // An unencrypted file accepts any password.
            if (!Encrypted())
                return true;
            const std::string stored(AnsiFieldBytes(FDBKeyData.HashPassword, sizeof(FDBKeyData.HashPassword)));
            // A wrong password answers false rather than raising; the catch below handles faults
            // only.
            if (HashString(APassword) != stored)
                return false;
            // The password is kept for comments and NewCodec, and the cipher is keyed with its
            // ANSI bytes under the codec lock. The converted copy is wiped whether keying succeeds
            // or raises.
            FPassword = APassword;
            std::string key = Utf8ToAnsi(APassword);
            try {
                std::lock_guard<std::mutex> lock(FDPCSect);
                FEncryptMgr->InitKey(key);
            } catch (...) {
                WipeString(key);
                throw;
            }
            WipeString(key);
            return true;
        });
    } catch (...) {
        // On a fault the half-opened state is undone: the anchor is released, the names are
        // dropped, and the password and key data are wiped. The error then passes on, and FActive
        // stays false as Close left it.
        FFileAnchor.Close();
        FTableNames.clear();
        FPassword.Clear();
        SecureZero(&FDBKeyData, sizeof(FDBKeyData));
        throw;
    }
    // A refused password releases the anchor and wipes the key data, and FActive then records the
    // outcome.
    if (!accepted) {
        FFileAnchor.Close();
        SecureZero(&FDBKeyData, sizeof(FDBKeyData));
    }
    FActive = accepted;
    return accepted;
}

void TNorkDatabase::InitAlgorithms()
{
    std::lock_guard<std::mutex> lock(FDPCSect);
    if (FDBOptions.CompressBlob) {
        FCompressMgr->SetAlgoName(CompressAlgoName());
        FCompressMgr->SetLevel(clNormal);
    }
    // Only the algorithm and mode are set here; OpenDatabase supplies the key later, once the
    // password has been checked.
    if (FDBOptions.Encrypt) {
        FEncryptMgr->SetAlgoName(EncryptAlgoName());
        FEncryptMgr->SetMode(emCTS);
    }
}

void TNorkDatabase::LoadTableTab()
{
    TTableTab tab{};
    FFileIO.ReadTableTab(tab);
    // The catalogue is checked in a local copy and only then taken into FTableTab, so a damaged
    // one leaves the held catalogue as it was.
    CheckTableTab(tab);
    FTableTab = tab;
}

void TNorkDatabase::LoadTableNames()
{
    // FTableNames follows catalogue order, so the position TableIndexOf finds is the table's slot
    // in FTableTab.
    FTableNames.clear();
    for (int i = 0; i < FTableTab.TableCount; ++i) {
        TTableHeader header{};
        FFileIO.ReadTableHeader(FTableTab, i, header);
        FTableNames.push_back(AnsiFieldToStr(header.TableName, sizeof(header.TableName)));
    }
}

void TNorkDatabase::Close()
{
    // A bracket left open by a caller ends here too: with what it wrote, unless a step of it
    // failed half-way; then its change is taken back (and a failure to do so reported).
    std::string undoFailure;
    if (FUpdateCount > 0) {
        try {
            FFileIO.UndoSpoiltChanges();
        } catch (const std::exception& e) {
            undoFailure = e.what();
        }
    }
    CloseAllTables();
    FActive = false;
    FPasswordForgotten = false;
    FPassword.Clear();
    SecureZero(&FDBKeyData, sizeof(FDBKeyData));
    {
        // Fresh managers forget the key schedule of the old password.
        std::lock_guard<std::mutex> lock(FDPCSect);
        FEncryptMgr = std::make_unique<TEncryptMgr>();
        FCompressMgr = std::make_unique<TCompressMgr>();
    }
    FUpdateCount = 0;
    FFileIO.ForgetChanges();
    FFileIO.Close();
    FFileAnchor.Close();
    // Raised last, once the tables, the secrets, the managers, the handle and the anchor have all
    // been released, so the database ends up closed either way.
    if (!undoFailure.empty())
        throw EFileError("A change that failed half-way could not be taken back: " + undoFailure);
}

void TNorkDatabase::CloseAllTables()
{
    // Only active tables are closed, and they all stay registered.
    for (TNorkTable* table : FTables)
        if (table->Active())
            table->Close();
}

void TNorkDatabase::RegisterTable(TNorkTable* Table)
{
    // A registered table is closed by CloseAllTables, reloaded by ReloadAfterUndo and detached by
    // the destructor. The same pointer can be added more than once.
    FTables.push_back(Table);
}

void TNorkDatabase::UnregisterTable(TNorkTable* Table) noexcept
{
    // Removes every occurrence of the pointer; a pointer that was never registered is ignored.
    FTables.erase(std::remove(FTables.begin(), FTables.end(), Table), FTables.end());
}

// ---- the file handle ----

void TNorkDatabase::OpenFileIO()
{
    // The handle opens in one of three ways: on the caller's memory stream, read-only on the
    // anchor's handle path when reading for a copy, or on the file by name with checks against a
    // swap.
    if (FInMemory) {
        FFileIO.Open(FMemStream, FExclusive, FReadOnlyWanted, FStartOffset);
    } else if (FReadAnchored) {
        FFileIO.Open(FFileAnchor.HandlePath(), FExclusive, true, FStartOffset);
        return; // reading for a copy says nothing about whether the box may be written
    } else {
        // Looked at before the handle is taken and again after, so that a swap in between is
        // caught as well: the handle must be on the file this database read its catalogue from.
        CheckFileInPlace();
        FFileIO.Open(FFileName, FExclusive, FReadOnlyWanted, FStartOffset);
        // This check runs only once the database is active and anchored. During OpenDatabase the
        // anchor is opened after the handle and checked there.
        if (FActive && FFileAnchor.IsOpen() && !FFileAnchor.Holds(FFileIO.Handle())) {
            FFileIO.CloseNoThrow();
            RaiseFileReplaced(ffReplaced);
        }
    }
    // What this file allows; the next file opens by what was asked for again, so a read-only box
    // does not make every box opened after it read-only.
    FReadOnly = FFileIO.DBStream()->ReadOnly();
}

TFileFate TNorkDatabase::FileFate() const
{
    // Memory databases and closed ones always count as in place; only an active file database asks
    // the anchor what became of its path.
    return FActive && !FInMemory ? FFileAnchor.FateOf(FFileName) : ffSame;
}

void TNorkDatabase::CheckFileInPlace() const
{
    const TFileFate fate = FileFate();
    if (fate != ffSame)
        RaiseFileReplaced(fate);
}

void TNorkDatabase::RaiseFileReplaced(TFileFate Fate) const
{
    // A vanished path and a swapped one raise the same exception type, each with its own message
    // and with the fate kept in the exception.
    throw ENorkFileReplaced(NorkFormat(Fate == ffGone ? SNorkFileGone : SNorkFileReplaced, FFileName), Fate);
}

std::string TNorkDatabase::SourcePath() const
{
    // The path that reads actually go to: the anchor's handle path while reading for a copy,
    // otherwise the file name.
    return FReadAnchored ? FFileAnchor.HandlePath() : FFileName;
}

void TNorkDatabase::AcquireFileIO(bool Savepoint)
{
    // The handle opens only for the outermost use, or when it was closed meanwhile. The write
    // count is recorded then, so that ReleaseFileIO can tell whether the bracket wrote anything.
    // If a savepoint cannot begin on an outermost use, the handle just opened is closed again and
    // FUpdateCount is not raised.
    if (FUpdateCount == 0 || !FFileIO.IsOpen()) {
        OpenFileIO();
        FWritesAtBegin = FFileIO.WriteCount();
    }
    if (Savepoint) {
        try {
            FFileIO.BeginChange();
        } catch (...) {
            if (FUpdateCount == 0)
                FFileIO.CloseNoThrow();
            throw;
        }
    }
    ++FUpdateCount;
}

void TNorkDatabase::ReleaseFileIO(bool Savepoint)
{
    if (FUpdateCount == 0)
        return;
    // A use without a savepoint only drops the count; it neither ends a change nor closes the
    // handle.
    if (!Savepoint) {
        --FUpdateCount;
        return;
    }
    // A change that a failed step left half made is taken back as a whole.
    if (FFileIO.ChangeSpoilt()) {
        const std::string why = FFileIO.ChangeSpoiltBy();
        const std::string undoFailure = CancelFileIO();
        // The message joins the step's failure with the outcome of the undo, for example the
        // failure text followed by "; the change was taken back".
        throw Exception(why + (undoFailure.empty() ? "; the change was taken back" : "; " + undoFailure));
    }
    // An inner savepoint ends only its own change; flushing and closing wait for the outermost
    // one.
    if (FUpdateCount > 1) {
        FFileIO.EndChange();
        --FUpdateCount;
        return;
    }
    // A change written while the path was swapped went into a file nobody will read: it is
    // taken back there too and reported, never announced as made.
    if (FFileIO.WriteCount() != FWritesAtBegin) {
        // Checked only when this bracket wrote something, so a bracket that only read still ends
        // normally on a replaced path.
        const TFileFate fate = FileFate();
        if (fate != ffSame) {
            CancelFileIO(); // the file is out of use either way: a failure here changes nothing
            RaiseFileReplaced(fate);
        }
    }
    // The outermost change is complete once it is on the device; when it cannot be put there,
    // it is taken back as a whole, so the caller's error and the file agree.
    try {
        FFileIO.Flush();
    } catch (const std::exception& e) {
        const std::string undoFailure = CancelFileIO();
        if (!undoFailure.empty())
            throw EFileError(std::string(e.what()) + "; " + undoFailure);
        throw;
    }
    // On success the change log is dropped, the count is reset and the handle is closed, so the
    // next bracket reopens the file and checks it again.
    FFileIO.ForgetChanges();
    FUpdateCount = 0;
    FFileIO.Close();
}

std::string TNorkDatabase::CancelFileIO() noexcept
{
    // Takes back the innermost change and answers the failure text, which is empty when the undo
    // succeeds; it never raises. A failed undo counts as a change, so memory is reloaded from the
    // file whenever the file may differ from it. The handle closes only when the count reaches
    // zero.
    if (FUpdateCount == 0)
        return std::string();
    std::string failure;
    bool changed = false;
    try {
        changed = FFileIO.UndoChange();
    } catch (const std::exception& e) {
        changed = true;
        failure = std::string("the change could not be taken back: ") + e.what();
    } catch (...) {
        changed = true;
        failure = "the change could not be taken back";
    }
    if (changed)
        ReloadAfterUndo();
    if (--FUpdateCount == 0) {
        FFileIO.ForgetChanges();
        FFileIO.CloseNoThrow();
    }
    return failure;
}

void TNorkDatabase::ReloadAfterUndo() noexcept
{
    // What the file holds again is what memory must hold: the catalogue, the key data and every
    // open table with its map, cache and indexes.
    try {
        // The catalogue and key data are reloaded only for an active database. A failure here is
        // swallowed, so each open table still gets its reload attempt.
        if (FActive) {
            LoadTableTab();
            ReadKeyData();
            LoadTableNames();
        }
    } catch (...) {
        // The tables below then fail to open again and stay closed.
    }
    for (TNorkTable* table : FTables)
        if (table->Active())
            table->Reload();
}

void TNorkDatabase::BeginUpdate()
{
    // A caller's bracket is a savepoint like any other. Nested calls nest changes, and each one
    // must be ended by EndUpdate or CancelUpdate.
    CheckActive();
    AcquireFileIO(true);
}

void TNorkDatabase::EndUpdate()
{
    CheckActive();
    ReleaseFileIO(true);
}

// The undo's failure text is dropped, so the caller does not learn of it.
void TNorkDatabase::CancelUpdate() noexcept
{
    (void)CancelFileIO();
}

// ---- tables ----

int TNorkDatabase::TableIndexOf(const std::string& TableName) const
{
    // Searches the names held in memory, comparing the stored form of the name with SameText, and
    // answers -1 when no table matches.
    const std::string stored = StoredName(TableName);
    for (std::size_t i = 0; i < FTableNames.size(); ++i)
        if (SameText(FTableNames[i], stored))
            return static_cast<int>(i);
    return -1;
}

bool TNorkDatabase::TableExists(const std::string& TableName) const
{
    return TableIndexOf(TableName) >= 0;
}

int TNorkDatabase::FindTableInFile(const std::string& TableName)
{
    // Unlike TableIndexOf, this reads every header from the file, so it sees the catalogue as just
    // reloaded rather than the names held in memory.
    const std::string stored = StoredName(TableName);
    for (int i = 0; i < FTableTab.TableCount; ++i) {
        TTableHeader header{};
        FFileIO.ReadTableHeader(FTableTab, i, header);
        if (SameText(AnsiFieldToStr(header.TableName, sizeof(header.TableName)), stored))
            return i;
    }
    return -1;
}

bool TNorkDatabase::CreateTable(const std::string& TableName, int RecordSize, int BlobCount, int RecCapacity)
{
    CheckActive();
    if (!IsValidName(TableName))
        RaiseNorkError(SNorkInvalidTableName, TableName);
    if (RecCapacity < 1)
        RecCapacity = 1;
    return WithFileIO([&] {
        // The catalogue is reloaded inside the bracket, so the limit and duplicate checks see the
        // file as it is now rather than as it was at opening.
        LoadTableTab();
        if (FTableTab.TableCount >= kMaxTables)
            RaiseNorkError(SNorkTooManyTables);
        if (FindTableInFile(TableName) >= 0)
            RaiseNorkError(SNorkDuplicateTable, TableName);

        TTableHeader header{};
        StrToAnsiField(header.TableName, sizeof(header.TableName), TableName);
        header.RecordSize = RecordSize;
        header.BlobCount = BlobCount;
        header.InitAliveCapa = RecCapacity;
        // The reserved space holds the header twice, back to back.
        uint8_t both[kTableHeaderSpace];
        std::memcpy(both, &header, sizeof(header));
        std::memcpy(both + sizeof(header), &header, sizeof(header));

        // The header goes in before the catalogue entry that points at it, so an interrupted
        // creation leaves only unused space behind.
        TTableTab tab = FTableTab;
        const int64_t offset = FFileIO.AppendData(both, sizeof(both));
        tab.TableHeaderOffset[tab.TableCount] = static_cast<int32_t>(offset);
        ++tab.TableCount;
        FFileIO.WriteTableTab(tab);
        // Memory is updated only after the catalogue write has succeeded.
        FTableTab = tab;
        FTableNames.push_back(StoredName(TableName));
        return true;
    });
}

bool TNorkDatabase::DeleteTable(const std::string& TableName)
{
    CheckActive();
    if (!IsValidName(TableName))
        RaiseNorkError(SNorkInvalidTableName, TableName);
    // Every open table is closed first, whichever table is being deleted.
    CloseAllTables();
    return WithFileIO([&] {
        LoadTableTab();
        const int index = FindTableInFile(TableName);
        if (index < 0)
            RaiseNorkError(SNorkTableNotFound, TableName);
        // Later entries move down one place; the last old entry stays behind, stale.
        TTableTab tab = FTableTab;
        // For example, with entries A, B and C, deleting B moves C to slot 1 and sets the count to
        // 2, while slot 2 still holds C's offset.
        for (int i = index; i + 1 < tab.TableCount; ++i)
            tab.TableHeaderOffset[i] = tab.TableHeaderOffset[i + 1];
        --tab.TableCount;
        FFileIO.WriteTableTab(tab);
        FTableTab = tab;
        LoadTableNames();
        return true;
    });
}

bool TNorkDatabase::RenameTable(const std::string& OldTableName, const std::string& NewTableName)
{
    CheckActive();
    if (!IsValidName(NewTableName))
        RaiseNorkError(SNorkInvalidTableName, NewTableName);
    return WithFileIO([&] {
        LoadTableTab();
        const int index = FindTableInFile(OldTableName);
        if (index < 0)
            RaiseNorkError(SNorkTableNotFound, OldTableName);
        const int other = FindTableInFile(NewTableName);
        // Renaming a table to its own name, in any letter case, is allowed, because the match is
        // the same index.
        if (other >= 0 && other != index)
            RaiseNorkError(SNorkDuplicateTable, NewTableName);
        TTableHeader header{};
        FFileIO.ReadTableHeader(FTableTab, index, header);
        StrToAnsiField(header.TableName, sizeof(header.TableName), NewTableName);
        // Only the header's name changes; the catalogue is not rewritten.
        FFileIO.WriteTableHeader(FTableTab, index, header);
        LoadTableNames();
        return true;
    });
}

// ---- indexes ----

bool TNorkDatabase::CreateIndex(const std::string& TableName, const std::string& IndexName, int FieldOffset,
                                TNorkIndexType IndexType)
{
    // One field and its type become an index with a single item.
    return CreateIndex(TableName, IndexName, std::vector<TIndexFieldItem>{TIndexFieldItem{FieldOffset, IndexType}});
}

bool TNorkDatabase::CreateIndex(const std::string& TableName, const std::string& IndexName,
                                const std::vector<TIndexFieldItem>& IndexFieldItems)
{
    CheckActive();
    if (!IsValidName(TableName))
        RaiseNorkError(SNorkInvalidTableName, TableName);
    if (!IsValidName(IndexName))
        RaiseNorkError(SNorkInvalidIndexName, IndexName);
    return WithFileIO([&] {
        LoadTableTab();
        const int table = FindTableInFile(TableName);
        if (table < 0)
            RaiseNorkError(SNorkTableNotFound, TableName);
        TTableHeader header{};
        FFileIO.ReadTableHeader(FTableTab, table, header);
        // The header read from the file is checked against the file size before any of its counts
        // are used.
        CheckTableHeader(header, FFileIO.Size());
        if (header.IndexCount >= kMaxIndexes)
            RaiseNorkError(SNorkTooManyIndexes);
        const std::string stored = StoredName(IndexName);
        for (int k = 0; k < header.IndexCount; ++k) {
            const TIndexHeaderItem& other = header.IndexHeader[k];
            if (SameText(AnsiFieldToStr(other.IndexName, sizeof(other.IndexName)), stored))
                RaiseNorkError(SNorkDuplicateIndex, IndexName);
        }
        // Deleted records count: their slots would carry no link for the new index.
        if (header.BaseUseSpace != 0 || header.AliveUseSpace != 0)
            RaiseNorkError(SNorkCreateIndexFail);
        // The header holds at most eight field items; an index without any would order by id only.
        const std::size_t count = IndexFieldItems.size();
        if (count == 0 || count > std::size_t(kMaxIndexFields))
            RaiseNorkError(SNorkCreateIndexFail);
        // Each pair is compared once, so a repeated offset is caught whatever the types of the two
        // items.
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t j = i + 1; j < count; ++j)
                if (IndexFieldItems[i].FieldOffset == IndexFieldItems[j].FieldOffset)
                    RaiseNorkError(SNorkDuplicateFieldOffset, IndexFieldItems[i].FieldOffset);
        // For example, a field at offset 12 whose type IndexFieldWidth gives as 8 bytes needs a
        // RecordSize of at least 20. The sum is taken in 64 bits, so a large offset cannot wrap.
        for (const TIndexFieldItem& item : IndexFieldItems)
            if (item.FieldOffset < 0 ||
                int64_t(item.FieldOffset) + IndexFieldWidth(item.IndexType) > int64_t(header.RecordSize))
                RaiseNorkError(SNorkInvalidFieldOffset, item.FieldOffset);

        TIndexHeaderItem& entry = header.IndexHeader[header.IndexCount];
        std::memset(&entry, 0, sizeof(entry));
        StrToAnsiField(entry.IndexName, sizeof(entry.IndexName), IndexName);
        // FirstSlot -1 means the new index has no entries yet, which fits the use-space check
        // above.
        entry.FirstSlot = -1;
        entry.FieldCount = static_cast<int32_t>(count);
        // Unused item slots get offset -1 and type 0, so all kMaxIndexFields slots are defined.
        for (int j = 0; j < kMaxIndexFields; ++j)
            entry.FieldItems[j] = std::size_t(j) < count ? IndexFieldItems[std::size_t(j)] : TIndexFieldItem{-1, 0};
        ++header.IndexCount;
        // Each record now carries one more link, so an alive area kept from before (a table that
        // was emptied) is too small for the records it was reserved for; the next append
        // reserves a new one instead of writing past the old one.
        if (header.AliveCapacity != 0) {
            header.AliveDataOfs = 0;
            header.AliveCapacity = 0;
            header.AliveUseSpace = 0;
        }
        // The header with the new entry is written only after every check has passed, so a refused
        // index leaves the file as it was.
        FFileIO.WriteTableHeader(FTableTab, table, header);
        return true;
    });
}

// ---- free-use data, comments, recovery question ----

void TNorkDatabase::SetExtData(const void* Buffer, int Size)
{
    WithFileIO([&] {
        TWipedValue<TExtDataBlock> block;
        // At most the block's size is copied, and a Size of zero or less copies nothing. Unlike
        // the comments, this block is never enciphered.
        if (Size > 0)
            std::memcpy(block.Value.Data, Buffer, std::min<std::size_t>(std::size_t(Size), sizeof(block.Value.Data)));
        FFileIO.WriteExtData(block.Value);
    });
}

void TNorkDatabase::GetExtData(void* Buffer, int Size)
{
    WithFileIO([&] {
        TWipedValue<TExtDataBlock> block;
        FFileIO.ReadExtData(block.Value);
        // The whole block is read, and at most Size bytes of it are copied out.
        if (Size > 0)
            std::memcpy(Buffer, block.Value.Data, std::min<std::size_t>(std::size_t(Size), sizeof(block.Value.Data)));
    });
}

void TNorkDatabase::SetComments(const std::string& Value)
{
    CheckActive();
    WithFileIO([&] {
        TWipedValue<TCommentsBlock> block;
        StrToAnsiField(block.Value.Text, sizeof(block.Value.Text), Value);
        // On an encrypted file the block is enciphered with the password held since opening; after
        // ForgetPassword this raises instead.
        if (Encrypted()) {
            CheckPasswordHeld();
            EncodeBlock(&block.Value, sizeof(block.Value), EncryptAlgoName(), FPassword);
        }
        FFileIO.WriteComments(block.Value);
    });
}

std::string TNorkDatabase::GetComments()
{
    CheckActive();
    return WithFileIO([&] {
        TWipedValue<TCommentsBlock> block;
        FFileIO.ReadComments(block.Value);
        // The mirror of SetComments: the block is deciphered under the held password before its
        // text is taken out.
        if (Encrypted()) {
            CheckPasswordHeld();
            DecodeBlock(&block.Value, sizeof(block.Value), EncryptAlgoName(), FPassword);
        }
        return AnsiFieldToStr(block.Value.Text, sizeof(block.Value.Text));
    });
}

void TNorkDatabase::SetPwdQuestion(bool UseQuestion, const std::string& Question, std::string_view Answer,
                                   std::string_view Password)
{
    CheckActive();
    WithFileIO([&] {
        TWipedValue<TDBKeyData> keyData;
        TDBKeyData& k = keyData.Value;
        // The key block is read afresh from the file and only the recovery fields change, so the
        // password digest stays as written.
        FFileIO.ReadDBKeyData(k);
        k.UseQuestion = UseQuestion ? 1 : 0;
        if (UseQuestion) {
            StrToAnsiField(k.OrgPassword, sizeof(k.OrgPassword), Password);
            StrToAnsiField(k.PwdQuestion, sizeof(k.PwdQuestion), Question);
            StrToAnsiField(k.PwdAnswer, sizeof(k.PwdAnswer), Answer);
        } else {
            // Turning the question off wipes the saved password, the question and the answer, not
            // just the flag.
            SecureZero(k.OrgPassword, sizeof(k.OrgPassword));
            SecureZero(k.PwdQuestion, sizeof(k.PwdQuestion));
            SecureZero(k.PwdAnswer, sizeof(k.PwdAnswer));
        }
        FFileIO.WriteDBKeyData(k);
        FDBKeyData = k;
        // Memory keeps the new block without the saved password, as ReadKeyData does.
        SecureZero(FDBKeyData.OrgPassword, sizeof(FDBKeyData.OrgPassword));
    });
}

bool TNorkDatabase::GetPwdQuestion(std::string& Question)
{
    // Read from the file on every call rather than from FDBKeyData. The answer is false when no
    // question is set, and Question is then left untouched.
    TWipedValue<TDBKeyData> keyData;
    WithFileIO([&] { FFileIO.ReadDBKeyData(keyData.Value); });
    if (!keyData.Value.UseQuestion)
        return false;
    Question = AnsiFieldToStr(keyData.Value.PwdQuestion, sizeof(keyData.Value.PwdQuestion));
    return true;
}

bool TNorkDatabase::GetPwdAnswer(std::string& Answer)
{
    TWipedValue<TDBKeyData> keyData;
    // As for the question, this reads the file each time and leaves Answer untouched when no
    // question is set.
    WithFileIO([&] { FFileIO.ReadDBKeyData(keyData.Value); });
    if (!keyData.Value.UseQuestion)
        return false;
    Answer = AnsiFieldToStr(keyData.Value.PwdAnswer, sizeof(keyData.Value.PwdAnswer));
    return true;
}

bool TNorkDatabase::GetPwdByAnswer(std::string_view Answer, std::string& Password)
{
    return WithFileIO([&] {
        try {
            TWipedValue<TDBKeyData> keyData;
            const TDBKeyData& k = keyData.Value;
            FFileIO.ReadDBKeyData(keyData.Value);
            if (!k.UseQuestion)
                return false;
            std::string stored = AnsiFieldToStr(k.PwdAnswer, sizeof(k.PwdAnswer));
            // The answer must match exactly, letter case included, and Password is set only on a
            // match.
            const bool same = stored == Answer;
            WipeString(stored);
            if (same)
                Password = AnsiFieldToStr(k.OrgPassword, sizeof(k.OrgPassword));
            return same;
        } catch (const Exception&) {
            // A damaged or unreadable key block is no answer; memory exhaustion and programming
            // errors are not answers either and pass on.
            return false;
        }
    });
}

// ---- settings ----

void TNorkDatabase::ReadKeyData()
{
    FFileIO.ReadDBKeyData(FDBKeyData);
    // The recovery question's copy of the password is read from the file when it is asked for;
    // memory keeps only the check.
    SecureZero(FDBKeyData.OrgPassword, sizeof(FDBKeyData.OrgPassword));
}

void TNorkDatabase::ForgetPassword() noexcept
{
    FPassword.Clear();
    // The flag is set only while the database is open. The cipher keeps its key, so record and
    // blob coding go on working; only comments and NewCodec need the password back.
    FPasswordForgotten = FActive;
}

bool TNorkDatabase::RestorePassword(std::string_view Password)
{
    if (!FActive)
        return false;
    // An unencrypted file takes any password back.
    if (!Encrypted()) {
        FPasswordForgotten = false;
        return true;
    }
    const std::string stored(AnsiFieldBytes(FDBKeyData.HashPassword, sizeof(FDBKeyData.HashPassword)));
    // The candidate is checked against the digest held in memory, as at opening; a wrong one
    // leaves the forgotten state as it was.
    if (HashString(Password) != stored)
        return false;
    FPassword = Password; // wipes the old one; Password may be a view of it
    FPasswordForgotten = false;
    return true;
}

void TNorkDatabase::CheckPasswordHeld() const
{
    if (FPasswordForgotten)
        RaiseNorkError(SNorkPasswordNotHeld);
}

void TNorkDatabase::CheckActive() const
{
    if (!FActive)
        RaiseNorkError(SNorkDatabaseClosed);
}

void TNorkDatabase::CheckInactive() const
{
    if (FActive)
        RaiseNorkError(SNorkDatabaseOpen);
}

void TNorkDatabase::SetFileName(const std::string& Value)
{
    CheckInactive();
    FFileName = FullPath(Value);
    FInMemory = false;
    FMemStream = nullptr;
}

void TNorkDatabase::SetStartOffset(int32_t Value)
{
    CheckInactive();
    // A negative offset is taken as zero, and like the other settings it can change only while the
    // database is closed.
    FStartOffset = std::max<int32_t>(Value, 0);
}

void TNorkDatabase::SetReadOnly(bool Value)
{
    CheckInactive();
    // Sets both the wish and the current state; OpenFileIO later replaces FReadOnly with what the
    // file allows.
    FReadOnlyWanted = Value;
    FReadOnly = Value;
}

void TNorkDatabase::SetExclusive(bool Value)
{
    CheckInactive();
    FExclusive = Value;
}

void TNorkDatabase::SetMaxCache(int32_t Value)
{
    CheckInactive();
    FMaxCache = std::max<int32_t>(Value, 0);
}

std::string TNorkDatabase::EncryptAlgoName() const
{
    return AnsiFieldToStr(FDBOptions.EncryptAlgoName, sizeof(FDBOptions.EncryptAlgoName));
}

std::string TNorkDatabase::CompressAlgoName() const
{
    return AnsiFieldToStr(FDBOptions.CompressAlgoName, sizeof(FDBOptions.CompressAlgoName));
}

// ---- codec services ----

void TNorkDatabase::EncodeRecordBuffer(const void* Source, void* Dest, int Size, bool Encrypt)
{
    // Empty and negative sizes do nothing. Otherwise the shared cipher runs under the codec lock,
    // and without encryption the bytes are moved, which allows overlapping buffers.
    if (Size <= 0)
        return;
    std::lock_guard<std::mutex> lock(FDPCSect);
    if (Encrypt)
        FEncryptMgr->EncodeBuffer(Source, Dest, Size);
    else if (Source != Dest)
        std::memmove(Dest, Source, static_cast<std::size_t>(Size));
}

void TNorkDatabase::DecodeRecordBuffer(const void* Source, void* Dest, int Size, bool Encrypt)
{
    if (Size <= 0)
        return;
    // The mirror of EncodeRecordBuffer, under the same lock.
    std::lock_guard<std::mutex> lock(FDPCSect);
    if (Encrypt)
        FEncryptMgr->DecodeBuffer(Source, Dest, Size);
    else if (Source != Dest)
        std::memmove(Dest, Source, static_cast<std::size_t>(Size));
}

void TNorkDatabase::EncodeBlobStream(TMemoryStream* Source, TMemoryStream* Dest, bool Compress, bool Encrypt)
{
    // The whole source goes to the encoder in one Put, and the stored bytes gather in a local
    // stream reserved with room to spare. Dest is replaced only after Finish has returned, so a
    // failure leaves Dest as it was.
    TMemoryStream coded;
    coded.Reserve(Source->Size() + kBlobSlack);
    TBlobEncoder encoder(*this, Compress, Encrypt, Source->Size(),
                         [&coded](uint8_t* Data, int64_t Size) { coded.Write(Data, Size); });
    encoder.Put(Source->Memory(), Source->Size());
    encoder.Finish();
    Dest->Clear();
    Dest->Swap(coded);
}

void TNorkDatabase::DecodeBlobStream(TMemoryStream* Source, TMemoryStream* Dest, bool Compress, bool Encrypt,
                                     int64_t PlainSize)
{
    TMemoryStream* stored = Source;
    TBlobDecoder decoder(*this, Compress, Encrypt, Source->Size(), PlainSize,
                         [stored](int64_t At, uint8_t* Buffer, int64_t Count) {
                             std::memcpy(Buffer, stored->Memory() + At, static_cast<std::size_t>(Count));
                         });
    TMemoryStream plain;
    // Room for the recorded plain size is reserved only when that size is at most 1032 times the
    // stored size plus 1032. For example, 10 stored bytes allow a reservation of up to 11352, and
    // a larger recorded size grows as decoding goes. Without compression the plain size equals the
    // stored size.
    if (Compress && PlainSize >= 0 && PlainSize <= 1032 * Source->Size() + 1032)
        plain.Reserve(PlainSize);
    else if (!Compress)
        plain.Reserve(Source->Size());
    // Plain bytes pass through this stack buffer 16384 bytes at a time, and the buffer is wiped
    // afterwards on both paths.
    uint8_t piece[16384];
    try {
        for (int64_t n; (n = decoder.Read(piece, sizeof(piece))) > 0;)
            plain.Write(piece, n);
    } catch (...) {
        SecureZero(piece, sizeof(piece));
        // On failure Dest is emptied unless it is Source, which then stays intact.
        if (Dest != Source)
            Dest->Clear();
        throw;
    }
    SecureZero(piece, sizeof(piece));
    Dest->Clear();
    Dest->Swap(plain);
}

int TNorkDatabase::BlobCipherBlockSize()
{
    std::lock_guard<std::mutex> lock(FDPCSect);
    return FEncryptMgr->BlockSize();
}

void TNorkDatabase::BlobChainStart(uint8_t* Feedback)
{
    std::lock_guard<std::mutex> lock(FDPCSect);
    // Fills Feedback with the start of a chain. The blob coders keep it between pieces and pass it
    // to CodeBlobPiece, which codes each piece in place with it under the same lock.
    FEncryptMgr->StartOfChain(Feedback);
}

void TNorkDatabase::CodeBlobPiece(uint8_t* Data, int Size, uint8_t* Feedback, bool Encrypting)
{
    std::lock_guard<std::mutex> lock(FDPCSect);
    FEncryptMgr->CodeChained(Data, Data, Size, Feedback, Encrypting);
}

std::unique_ptr<TNorkCodec> TNorkDatabase::NewCodec()
{
    // On an encrypted file a forgotten password blocks a new codec. The key is the same ANSI form
    // of the password used at opening, and it is wiped whether the codec is made or its
    // constructor raises.
    CheckActive();
    if (Encrypted())
        CheckPasswordHeld();
    std::string key = Encrypted() ? Utf8ToAnsi(FPassword) : std::string();
    try {
        auto codec = std::make_unique<TNorkCodec>(Compressed(), CompressAlgoName(), Encrypted(), EncryptAlgoName(), key);
        WipeString(key);
        return codec;
    } catch (...) {
        WipeString(key);
        throw;
    }
}
