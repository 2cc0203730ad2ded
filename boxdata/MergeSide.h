// One box as a merge sees it: every live entry of each kind with the path of its folder below
// the kind's category, its texts, password and attachment list, and every folder path. Entries
// are matched across copies by kind, folder path, title and user name (the file has no global
// ids or timestamps), and compared by content: every text, the password and the attachments by
// name, size and bytes. Reading raises what reading the box raises; the rest raises nothing but
// memory exhaustion unless it says so.
#pragma once

#include "boxdata/DbFileMgr.h"

#include <map>
#include <set>
#include <string>
#include <vector>

using TFolderPath = std::vector<std::string>; // folder names below the kind's category

struct TMergeEntry {
    TZembraType Kind = ztNone;
    TFolderPath Path;
    std::vector<std::string> Texts; // the kind's texts in a fixed order, title first, comments last
    TSecretString Password;
    TAttachDataHeaderAry Files;     // a general entry's attachments
    TDbFileMgr* Box = nullptr;      // the box the entry's content is read from
    int32_t ID = 0;                 // its id in Box
    int32_t SortCode = 0;
    int32_t OwnID = 0;              // in the merged box: its id there (0: added by the merge)
    bool Removed = false;           // in the merged box: deleted by the merge
    bool Replaced = false;          // in the merged box: content taken from another copy

    TMergeEntry() = default;
    TMergeEntry(const TMergeEntry&) = default;
    TMergeEntry(TMergeEntry&&) noexcept = default;
    TMergeEntry& operator=(const TMergeEntry&) = default;
    TMergeEntry& operator=(TMergeEntry&&) noexcept = default;
    ~TMergeEntry(); // wipes the texts: comments often hold secrets

    const std::string& Title() const { return Texts.front(); }
    // The user name ("" for a general entry, which has none).
    const std::string& User() const;
    // Kind, path, title and user name in one string, for matching.
    std::string Key() const;
};

struct TMergeSide {
    TDbFileMgr* Box = nullptr;
    std::vector<TMergeEntry> Entries;
    std::set<std::pair<TZembraType, TFolderPath>> Folders;          // every folder below a category
    std::map<std::pair<TZembraType, TFolderPath>, int32_t> FolderIDs; // as read from Box
};

// Reads every folder reachable from the three categories and their live entries.
TMergeSide ReadMergeSide(TDbFileMgr& Box);
// Whether the folder Path of Side's box holds entries marked deleted (which a merge never
// removes with their folder). Raises what reading the box raises.
bool HoldsMarkedEntries(const TMergeSide& Side, TZembraType Kind, const TFolderPath& Path);
// Whether A and B hold the same content (texts, password, attachments by name, size and bytes,
// the bytes read from their boxes). Raises what reading an attachment raises.
bool SameContent(const TMergeEntry& A, const TMergeEntry& B);
// The title an incoming entry of a conflict gets: Title cut to leave room for the mark "(冲突)"
// within the kind's title field.
std::string ConflictTitle(TZembraType Kind, const std::string& Title);
// "web/Folder/Sub" style path for reports.
std::string PathText(TZembraType Kind, const TFolderPath& Path);
