// How entries look: their JSON objects (shared by ls, show and search) and their text for people.
// A web or bank entry's one-time setting shows as its public parts and current code ("otp" in
// JSON, a "One-time:" line in text); its key URI line is masked in the comments.
#pragma once

#include "boxdata/BoxRules.h"
#include "boxdata/ZembraTypes.h"
#include "transfer/FolderTree.h"
#include "cli/Output.h"

#include <iosfwd>

TJson FolderRefJson(const TFolderTree& Tree, int32_t FolderID);

TJson EntryJson(const TZmbNetItem& Item, const TFolderTree& Tree, bool ShowPassword);
TJson EntryJson(const TZmbBankItem& Item, const TFolderTree& Tree, bool ShowPassword);
TJson EntryJson(const TZmbCommItem& Item, const TFolderTree& Tree);
TJson AttachmentsJson(const TAttachDataHeaderAry& List);

// Every field, one per line, comments and body indented below their label.
void PrintEntry(std::ostream& Out, const TZmbNetItem& Item, const TFolderTree& Tree, bool ShowPassword);
void PrintEntry(std::ostream& Out, const TZmbBankItem& Item, const TFolderTree& Tree, bool ShowPassword);
void PrintEntry(std::ostream& Out, const TZmbCommItem& Item, const TFolderTree& Tree,
                const TAttachDataHeaderAry& Attachments);
