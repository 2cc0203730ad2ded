// The conflict copies a sync engine leaves beside a box when it was changed on two machines
// before they met, found by the names those engines give them. For the box "box.zmb":
//   box.sync-conflict-20261201-101500-ABCDEFG.zmb     (date, time, 7-character device id)
//   box (conflicted copy 2026-12-01).zmb              (optionally " 101500" after the date)
//   box (Alice's conflicted copy 2026-12-01).zmb      (the same with the name of a person)
//   box_conflict-20261201-101500.zmb
// The two "conflicted copy" forms may end in " (2)" before the extension, when several copies
// came on the same day. Nothing else matches: not another box's copies, not a backup
// ("box.zmb.bak"), not a copy a person made ("box (copy).zmb").
//
// A copy once merged is moved aside into the folder "merged" beside it, never deleted: a merge
// that took something wrong can still be undone by hand. The tool and the window share this.
#pragma once

#include <string>
#include <vector>

// Whether Name (a file name without folder) is a conflict copy of the box named BoxName (also
// without folder). Answers.
bool IsConflictCopyName(const std::string& BoxName, const std::string& Name);

// The conflict copies of BoxFile in its folder: regular files only, as paths beside BoxFile,
// sorted by name. Raises EFileError ("FOLDER: cannot read the folder: reason") when the folder
// cannot be read.
std::vector<std::string> FindConflictCopies(const std::string& BoxFile);

// Moves a merged copy into the folder "merged" beside it (made, readable by the user only, when
// missing), never over a file there: "name.zmb", then "name.2.zmb", "name.3.zmb"... Answers the
// new path; raises EFileError ("FILE: cannot move it into FOLDER: reason") when it cannot be
// moved, the copy then staying where it was.
std::string MoveMergedCopy(const std::string& File);
