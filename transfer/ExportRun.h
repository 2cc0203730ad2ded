// One export of the open box, the same for the tool and the window: the whole box read, then
// written in the chosen format as text that is wiped when released.
#pragma once

#include "boxdata/DbFileMgr.h"
#include "transfer/SecretMemory.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct TExportResult {
    TSecretText Text;                  // the export, every password in clear
    std::vector<std::string> Warnings; // what the format could not carry
    std::size_t Entries = 0, Folders = 0, Attachments = 0;
    bool CarriesFiles = true; // the format keeps attachments (CSV does not)
};

// Folders read of all the box's folders; what it raises stops the export and passes on.
using TExportProgress = std::function<void(std::size_t Done, std::size_t Total)>;

// Reads the open box and writes it in Format (a format of TransferFormats() that exports);
// BoxFileName gives the export's name for the box. Raises what reading the box raises, and
// ETransferError (code 3) for an attachment that cannot be read.
void ExportBox(TDbFileMgr& Box, const std::string& Format, const std::string& BoxFileName, TExportResult& Result,
               const TExportProgress& OnProgress = {});
