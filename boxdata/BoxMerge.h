// Merging copies of a box into the open one. The file has no entry timestamps or global ids, so
// the merge says what it cannot know instead of guessing: entries match by kind, folder path,
// title and user name (the record id only breaks ties among equals); an entry that differs on
// both sides is kept twice, the incoming one titled with a conflict mark. With a common ancestor
// (a backup copy, say) it merges three ways: a change on one side only wins, a deletion on one
// side of an entry unchanged on the other deletes, and only changes on both sides conflict.
#pragma once

#include "boxdata/MergeSide.h"

#include <string>
#include <vector>

enum TMergeChange {
    mcAdded,         // an entry only the copy held, added
    mcChanged,       // three ways: the copy's change taken over
    mcDeleted,       // three ways: deleted in the copy, unchanged here: deleted
    mcConflict,      // changed on both sides: the copy's version added with the conflict mark
    mcKeptChange,    // three ways: changed here but deleted in the copy: kept
    mcRestored,      // three ways: deleted here but changed in the copy: added back
    mcFolderAdded,   // a folder only the copy held
    mcFolderDeleted, // three ways: a folder the copy removed, empty here after the merge
};

struct TMergeEvent {
    TMergeChange Change = mcAdded;
    std::size_t Copy = 0;     // which of the copies (index into the call's list)
    TZembraType Kind = ztNone;
    std::string Path;         // "web/Folder/Sub"
    std::string Title;        // as it ends up in the box (with the mark for a conflict)
    std::string User;
};

struct TMergeReport {
    std::vector<TMergeEvent> Events;
    std::size_t Count(TMergeChange Change) const;
    bool HasConflicts() const { return Count(mcConflict) + Count(mcKeptChange) + Count(mcRestored) > 0; }
};

// Merges Copy into Ours in memory (Base: the common ancestor, or nullptr for two ways), noting
// each change in Report as copy number CopyIndex. Raises what reading attachments raises.
void MergeCopy(TMergeSide& Ours, const TMergeSide& Copy, const TMergeSide* Base, std::size_t CopyIndex,
               TMergeReport& Report);
// Writes what MergeCopy changed in Ours (read from Box by ReadMergeSide) into Box: folders made
// and removed, entries added (after the last of their folder), replaced and deleted, attachments
// copied from the box they came from. The caller holds the update bracket. Raises what Box raises.
void ApplyMerge(TDbFileMgr& Box, const TMergeSide& Ours);
