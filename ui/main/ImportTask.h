// The window's import without its dialogs: the reading and the preview that make the summary,
// then the storing in one update bracket, each reporting to a TTransferProgress (which stops it
// on 取消 or a lock). The 导入 command runs it between its dialogs; the benchmark runs it alone.
#pragma once

#include "boxdata/DbFileMgr.h"
#include "transfer/ImportRun.h"
#include "ui/dialogs/ImportSummaryFrm.h"
#include "ui/dialogs/TransferProgress.h"

#include <string>

class TImportTask {
public:
    // Opens Input as Format (as its content tells when Format is empty), its attachments spooled
    // beside the box BoxFileName. Raises as TImportRun does.
    TImportTask(const std::string& Input, const std::string& Format, const std::string& BoxFileName);

    // Reads all of the input and walks the storing without writing. Raises ETransferError for a
    // file that is not of the format, is damaged or too large, or that Box would refuse;
    // ETransferCancelled when Progress stops it. FileName and FormatTitle are left to the caller.
    TImportSummary Prepare(TDbFileMgr& Box, TTransferProgress& Progress);
    // After Prepare: stores everything inside one update bracket of Box. Whatever raises (also
    // ETransferCancelled) leaves Box as it was, and passes on.
    TImportCounts Store(TDbFileMgr& Box, TTransferProgress& Progress);
    // The format read: the one given, or the one the content told.
    const std::string& Format() const { return FRun.Format(); }

private:
    TImportRun FRun;
};
