// Folder operations of the password box. Tree rules (what may be renamed, moved or deleted) are
// the caller's; here every operation does what it is asked.
#include "boxdata/DbFileMgr.h"

#include "boxdata/BoxRules.h"
#include "boxdata/EntryOps.h"
#include "boxdata/RecordBuffer.h"
#include "boxdata/StoredRecords.h"
#include "dataproc/UpdateBracket.h"
#include "storage/Nork.h"

#include <algorithm>

void TDbFileMgr::GetFolderList(int32_t ParentID, TZembraFolders& List)
{
    const std::vector<int32_t> ids = EntryOps::FilterByFirstField(*FFolderTable, "ParentID", ParentID);
    List.clear();
    List.reserve(ids.size());
    TRecordBuffer rec;
    for (int32_t id : ids) {
        // An id that the filter named but whose record cannot be read is left out rather than
        // raising.
        if (!FFolderTable->ReadRecord(id, rec.Data()))
            continue;
        TZembraFolder folder;
        UnpackFolder(rec.Data(), folder);
        folder.ID = id;
        // Taken from the argument: the filter only returned records whose ParentID field equals
        // it.
        folder.ParentID = ParentID;
        List.push_back(std::move(folder));
    }
}

int TDbFileMgr::GetFolderLevel(int32_t FolderID)
{
    // Each step reads one record; a chain longer than the table has records can only be a loop.
    const int limit = FFolderTable->RecordCount();
    int level = 0;
    TRecordBuffer rec;
    // A missing id ends the walk without counting, so an id that is not there gives 0. Example:
    // folder 5 under folder 2 under the root counts 5, then 2, and stops at parent 0: level 2.
    for (int32_t id = FolderID; id != 0 && FFolderTable->ReadRecord(id, rec.Data());
         id = GetInt32(rec.Data(), FolderRec::kParentID)) {
        if (++level > limit)
            RaiseFileCorrupt();
    }
    return level;
}

void TDbFileMgr::AddFolder(const TZembraFolder& ZembraFolder, int32_t& ID)
{
    TRecordBuffer rec;
    PackFolder(ZembraFolder, rec.Data());
    ID = FFolderTable->AppendRecord(rec.Data(), FolderRec::kSize, 0);
}

void TDbFileMgr::ModifyFolder(int32_t FolderID, const std::string& NewName)
{
    // The bracket makes the read and the rewrite one change; an unknown id returns without
    // writing.
    TUpdateBracket bracket(*FFolderTable);
    TRecordBuffer rec;
    if (!FFolderTable->ReadRecord(FolderID, rec.Data()))
        return;
    PutText(rec.Data(), FolderRec::kName, NewName);
    FFolderTable->ModifyRecord(FolderID, rec.Data(), FolderRec::kSize);
}

void TDbFileMgr::ModifyFolderSortCode(int32_t FolderID, int32_t NewSortCode)
{
    TUpdateBracket bracket(*FFolderTable);
    TRecordBuffer rec;
    if (!FFolderTable->ReadRecord(FolderID, rec.Data()))
        return;
    PutInt32(rec.Data(), FolderRec::kSortCode, NewSortCode);
    FFolderTable->ModifyRecord(FolderID, rec.Data(), FolderRec::kSize);
}

void TDbFileMgr::MoveFolder(int32_t FolderID, int32_t NewParentID)
{
    TUpdateBracket bracket(*FFolderTable);
    TZembraFolders siblings;
    // The siblings are read before the moved folder. When it already sits under NewParentID, its
    // own code counts in m, so it still ends up last. Example: codes 3 and 7 give 8.
    GetFolderList(NewParentID, siblings);
    // Starting at 0 gives an empty parent NextSortCode(0, 1).
    int32_t m = 0;
    for (const TZembraFolder& f : siblings)
        m = std::max(m, f.SortCode);
    TRecordBuffer rec;
    // An unknown folder returns here, after the sibling scan, with nothing written.
    if (!FFolderTable->ReadRecord(FolderID, rec.Data()))
        return;
    PutInt32(rec.Data(), FolderRec::kParentID, NewParentID);
    PutInt32(rec.Data(), FolderRec::kSortCode, NextSortCode(m, 1));
    FFolderTable->ModifyRecord(FolderID, rec.Data(), FolderRec::kSize);
}

void TDbFileMgr::DeleteFolder(int32_t FolderID)
{
    // One bracket for the whole tree: the file is opened and flushed once, not per record.
    TUpdateBracket bracket(*FFolderTable);
    // The folder's own record goes first; its entries and sub-folders are found afterwards by
    // their FolderID and ParentID fields, which still name it.
    FFolderTable->DeleteRecord(FolderID);
    for (int32_t id : EntryOps::FilterByFirstField(*FNetItemTable, "FolderID", FolderID))
        DeleteNetItem(id);
    for (int32_t id : EntryOps::FilterByFirstField(*FBankItemTable, "FolderID", FolderID))
        DeleteBankItem(id);
    for (int32_t id : EntryOps::FilterByFirstField(*FCommItemTable, "FolderID", FolderID))
        DeleteCommItem(id);
    // Each recursive call opens a nested bracket inside this one.
    for (int32_t id : EntryOps::FilterByFirstField(*FFolderTable, "ParentID", FolderID))
        DeleteFolder(id);
}
