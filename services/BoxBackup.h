// The automatic backup of a password box: the three latest copies of each box in a backup folder,
// rotated each time a copy is taken. A box named N at the full path P has the copies
// N.T.bak1 (newest), N.T.bak2 and N.T.bak3 (oldest), where T is a tag of P (eight hexadecimal
// digits), so two boxes of one name in different folders never share copies, and a box's copies
// are still found by its name.
#pragma once

#include <cstdint>
#include <string>

struct TBackupFileNames {
    std::string F1; // the copy taken when the box last changed
    std::string F2;
    std::string F3; // the oldest
};

// The copies of the box at BoxFile (a path; made full) in Folder, which ends in "/".
TBackupFileNames BackupFileNames(const std::string& BoxFile, const std::string& Folder);

// Whether a box of Size bytes is backed up under a limit of MaxBackupSize megabytes: only when
// it is smaller than the limit.
bool BackupWanted(int64_t Size, int32_t MaxBackupSize);

// Creates Folder with every missing parent (readable by the user only), and copies BoxFile
// through the file replacement unless the newest copy F1 holds the same bytes already (then it
// answers false and changes nothing). Once the copy is whole and on the device, it rotates the
// copies (F3 dropped, F2 to F3, F1 to F2, only when F1 exists; a step that fails is passed over),
// gives the copy F1's name (readable by the user only) and answers true. A copy that fails to be
// written leaves F1 to F3 as they were. Raises EFileError naming the folder or file and the reason.
bool BackupBoxFile(const std::string& BoxFile, const std::string& Folder);
