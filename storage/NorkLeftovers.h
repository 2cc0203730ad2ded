// A rebuild writes its new file beside the box as an unnamed file, which vanishes with a process
// killed before it takes the box's place. Where the file system has no unnamed files, the new
// file is named kNorkTempPrefix and six random letters and digits, and held locked until it is
// renamed over the box; a rebuild killed then leaves it behind, and opening a box sweeps such
// leftovers from its folder. Any thread.
#pragma once

#include <string>
#include <string_view>

// Prefix of the rebuild's new file (and of a box being created) in the box's folder.
inline constexpr const char* kNorkTempPrefix = "NORK";

// Whether Name is exactly what the rebuild names its new file: the prefix and six letters or
// digits, nothing more.
bool IsNorkTempName(std::string_view Name) noexcept;

// Removes the files in Folder whose names are rebuild names (IsNorkTempName), that no process
// holds (an exclusive lock on them can be taken) and that are empty or begin with the
// container's magic (a killed rebuild may not have written all of it); answers how many it
// removed. Anything else (other names, other content, a file in use, a file it may not remove)
// stays. Raises nothing but memory exhaustion.
int RemoveLeftoverFiles(const std::string& Folder);
