/*
 * Keeps the edited attachments as TAttachData entries; for a newly chosen file it holds the file
 * name and mark in place of content. ReadContent and StoreNew read a chosen file in pieces through
 * TChosenFile, while an in-memory entry passes its Bin whole. Delete, Clear and the destructor all
 * remove entries through WipeItemData. LoadFromDb fills the list, the editor changes it, and
 * AddToDb or ApplyToDb writes it back, each inside one TUpdateBracket.
 */
#include "ui/dialogs/AttachList.h"

#include "boxdata/DbFileMgr.h"
#include "dataproc/UpdateBracket.h"
#include "platform/SecureMemory.h"
#include "services/PrivateFiles.h"

#include <stdexcept>
#include <string>

TAttachList::~TAttachList()
{
    Clear();
}

void TAttachList::WipeItemData(TAttachData& Item)
{
    Item.Bin = TSecretString(); // the assignment overwrites the old content
}

void TAttachList::CheckIndex(int Index) const
{
    // The message names the index, such as "List index out of bounds (5)" for index 5 in a list of
    // 5.
    if (Index < 0 || Index >= GetCount())
        throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

void TAttachList::Add(const TAttachData& Item)
{
    FItems.push_back({std::make_unique<TAttachData>(Item), nullptr});
}

void TAttachList::AddFile(const TAttachData& Item, const std::string& FileName, const TFileMark& Mark)
{
    TEntry entry{std::make_unique<TAttachData>(Item), std::make_unique<TChosen>(TChosen{FileName, Mark})};
    // Id 0 marks the entry as new, which makes ApplyToDb store it rather than rename it; Bin is
    // emptied because the content is read from the file.
    entry.Data->ID = 0;
    entry.Data->Bin = TSecretString();
    FItems.push_back(std::move(entry));
}

void TAttachList::ReadContent(int Index, const std::function<void(const uint8_t* Data, int64_t Size)>& Take)
{
    CheckIndex(Index);
    const TEntry& entry = FItems[static_cast<std::size_t>(Index)];
    if (!entry.File) {
        const TSecretString& bin = entry.Data->Bin;
        // In-memory content arrives in a single call, even when it is empty.
        Take(reinterpret_cast<const uint8_t*>(bin.data()), static_cast<int64_t>(bin.size()));
        return;
    }
    TChosenFile file(entry.File->FileName, &entry.File->Mark);
    // File content passes through one 256 KiB TSecureArray buffer, so no whole copy is held; the
    // loop ends at the first read that returns 0 or less.
    TSecureArray<uint8_t> piece(std::size_t(256) * 1024);
    for (int64_t n; (n = file.Read(piece.get(), static_cast<int64_t>(piece.size()))) > 0;)
        Take(piece.get(), n);
    file.Finish();
}

void TAttachList::Delete(int Index)
{
    CheckIndex(Index);
    // Wiped before erase, while the entry still owns its data.
    WipeItemData(*FItems[static_cast<std::size_t>(Index)].Data);
    FItems.erase(FItems.begin() + Index);
}

void TAttachList::Clear()
{
    for (TEntry& entry : FItems)
        WipeItemData(*entry.Data);
    FItems.clear();
}

int TAttachList::IndexOfID(int32_t ID) const
{
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Data->ID == ID)
            return static_cast<int>(i);
    return -1;
}

TAttachData* TAttachList::GetItemPtr(int Index)
{
    CheckIndex(Index);
    return FItems[static_cast<std::size_t>(Index)].Data.get();
}

void TAttachList::LoadFromDb(int32_t OwnerID)
{
    Clear();
    TAttachDataHeaderAry headers;
    DbFileMgr.GetAttachmentList(headers, OwnerID);
    for (const TAttachDataHeader& h : headers) {
        TMemoryStream content; // wiped when released
        DbFileMgr.GetAttachment(h.ID, content);
        auto item = std::make_unique<TAttachData>();
        item->ID = h.ID;
        item->Name = h.Name;
        item->Size = h.Size;
        item->OwnerID = OwnerID;
        item->Bin = TSecretString(std::string(reinterpret_cast<const char*>(content.Memory()),
                                              static_cast<std::size_t>(content.Size())));
        FItems.push_back({std::move(item), nullptr});
    }
}

void TAttachList::StoreNew(TEntry& Entry, int32_t OwnerID)
{
    TAttachData& item = *Entry.Data;
    item.OwnerID = OwnerID;
    int32_t id = 0;
    if (!Entry.File) {
        DbFileMgr.AddAttachment(item, id);
    } else {
        // Straight from the file into the box, a piece at a time.
        TChosenFile file(Entry.File->FileName, &Entry.File->Mark);
        TBlobInput content;
        content.Size = file.Mark().Size;
        // The lambda holds file by reference and is used only inside AddAttachment, while file is
        // still alive.
        content.Read = [&file](uint8_t* Buffer, int64_t Count) { return file.Read(Buffer, Count); };
        DbFileMgr.AddAttachment(item, content, id);
        file.Finish();
    }
    // The entry takes its new id, so a later ApplyToDb renames it instead of storing it again.
    item.ID = id;
}

void TAttachList::AddToDb(int32_t OwnerID)
{
    TUpdateBracket bracket(DbFileMgr);
    for (TEntry& entry : FItems)
        StoreNew(entry, OwnerID);
}

void TAttachList::ApplyToDb(int32_t OwnerID)
{
    TUpdateBracket bracket(DbFileMgr);
    TAttachDataHeaderAry stored;
    DbFileMgr.GetAttachmentList(stored, OwnerID);
    // Stored attachments that are no longer listed are deleted first. Then every listed stored one
    // is renamed, changed or not, and each new one is stored.
    for (const TAttachDataHeader& h : stored)
        if (IndexOfID(h.ID) < 0)
            DbFileMgr.DeleteAttachment(h.ID);
    for (TEntry& entry : FItems) {
        if (entry.Data->ID != 0)
            DbFileMgr.RenameAttachment(entry.Data->ID, entry.Data->Name);
        else
            StoreNew(entry, OwnerID);
    }
}
