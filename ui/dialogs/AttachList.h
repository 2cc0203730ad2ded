// The attachments of one general entry while it is edited: independent copies of the stored
// files, changed in memory only, and files the user added, held as references to the files
// chosen (never copied into memory or onto the disk) until they are stored. The editor renames,
// deletes and adds; the caller then stores the whole list for a new entry (AddToDb) or brings
// the stored attachments in line with it (ApplyToDb). File content is overwritten with zeros
// whenever an entry leaves the list.
#pragma once

#include "boxdata/ZembraTypes.h"
#include "platform/FilePieces.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TAttachList {
public:
    TAttachList() = default;
    // Clear.
    ~TAttachList();
    TAttachList(const TAttachList&) = delete;
    TAttachList& operator=(const TAttachList&) = delete;

    // Appends a copy of Item.
    void Add(const TAttachData& Item);
    // Appends a new attachment (a copy of Item, whose Bin is not used) whose content stays in the
    // file FileName, marked as it was when chosen (TChosenFile). Storing or saving it reads the
    // file a piece at a time and refuses, naming it, a file that has changed since.
    void AddFile(const TAttachData& Item, const std::string& FileName, const TFileMark& Mark);
    // The content of the entry at Index, piece by piece into Take: its bytes, or those of its
    // file. Raises std::out_of_range, EFileError as storing it would, and what Take raises.
    void ReadContent(int Index, const std::function<void(const uint8_t* Data, int64_t Size)>& Take);
    // Wipes and removes the entry at Index; raises std::out_of_range for an index not in the list.
    void Delete(int Index);
    // Wipes and removes every entry.
    void Clear();
    // The index of the first entry with ID, or -1.
    int IndexOfID(int32_t ID) const;
    int GetCount() const { return static_cast<int>(FItems.size()); }
    // The stored entry itself, so that edits change the list; raises std::out_of_range.
    TAttachData* GetItemPtr(int Index);

    // Clear, then a copy of every stored attachment of OwnerID with its content, in stored order.
    // Raises what the password box raises.
    void LoadFromDb(int32_t OwnerID);
    // Stores every entry as a new attachment of OwnerID, in list order; each entry takes OwnerID
    // and its new id. One change of the box: on an error none is stored (the entries' ids may
    // then be stale). Raises what the password box raises.
    void AddToDb(int32_t OwnerID);
    // After an edit: deletes each stored attachment of OwnerID whose id is no longer listed,
    // gives every listed stored one its listed name, and stores the new ones (id 0) as in
    // AddToDb. One change of the box, taken back whole on an error. Raises what the password box
    // raises.
    void ApplyToDb(int32_t OwnerID);

private:
    // Overwrites the entry's file content with zeros.
    static void WipeItemData(TAttachData& Item);
    void CheckIndex(int Index) const;
    struct TEntry;
    void StoreNew(TEntry& Entry, int32_t OwnerID);

    struct TChosen {
        std::string FileName;
        TFileMark Mark;
    };
    struct TEntry {
        std::unique_ptr<TAttachData> Data;
        std::unique_ptr<TChosen> File; // a new attachment's file; null: the content is in Data
    };

    std::vector<TEntry> FItems;
};
