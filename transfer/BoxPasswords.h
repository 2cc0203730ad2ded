// Every web and bank entry of the open box with its password, in the order of the tree (folders
// depth first in sibling order, the root first; within a folder web before bank entries, each by
// sort code): what the password health checks read, in the tool and in the window alike.
#pragma once

#include "boxdata/DbFileMgr.h"
#include "transfer/EntryRef.h"
#include "transfer/FolderTree.h"

#include <cstdint>
#include <string>
#include <vector>

struct TBoxPassword {
    TEntryRef Ref;
    int32_t FolderID = 0;
    std::string Title; // a bank entry's bank
    std::string User;  // a bank entry's holder
    TSecretString Password;
};

// Calls Progress (when given) with the folders done and their count after each folder. Raises
// what reading the box raises.
std::vector<TBoxPassword> ReadBoxPasswords(TDbFileMgr& Box, const TFolderTree& Tree,
                                           const std::function<void(std::size_t Done, std::size_t Count)>& Progress = {});
