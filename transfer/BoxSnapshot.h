// Reads the whole open box for an export: every folder reachable from the root, the entries of
// every kind filed in each, and the attachments of the general entries with their content.
#pragma once

#include "boxdata/DbFileMgr.h"
#include "transfer/FolderTree.h"
#include "transfer/TransferData.h"

#include <functional>

// OnFolder(Done, Total) after each folder read, for a progress display; what it raises passes on.
// Raises what reading the box raises.
TBoxSnapshot ReadBoxSnapshot(TDbFileMgr& Box, const TFolderTree& Tree, const std::string& FileName,
                             const std::function<void(std::size_t Done, std::size_t Total)>& OnFolder = {});
