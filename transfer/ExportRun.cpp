/*
 * Reads the whole open box into one snapshot through its folder tree, copies the counts into the
 * result, then picks a writer by the format name. Any name other than csv and keepass-xml is
 * written as JSON.
 */
#include "transfer/ExportRun.h"

#include "transfer/BoxSnapshot.h"
#include "transfer/FolderTree.h"
#include "transfer/FormatCsv.h"
#include "transfer/FormatJson.h"
#include "transfer/FormatKeePassXml.h"
#include "transfer/PrintableText.h"
#include "transfer/TransferFormats.h"

void ExportBox(TDbFileMgr& Box, const std::string& Format, const std::string& BoxFileName, TExportResult& Result,
               const TExportProgress& OnProgress)
{
    // The XML and CSV libraries keep text in blocks of their own: from secure memory.
    UseWipingAllocForXml();
    const TFolderTree tree(Box);
    const TBoxSnapshot snap = ReadBoxSnapshot(Box, tree, BoxFileName, OnProgress);
    Result.Entries = snap.WebCount + snap.BankCount + snap.NoteCount;
    Result.Folders = snap.Folders.size();
    Result.Attachments = snap.AttachmentCount;
    const TTransferFormat* format = FindTransferFormat(Format);
    // A name FindTransferFormat does not know counts as carrying files, matching the JSON writer
    // that such a name falls to below.
    Result.CarriesFiles = format == nullptr || format->ExportsFiles;
    if (Format == "csv") {
        WriteCsvExport(snap, Result.Text);
        // The snapshot's attachment count is known before writing, so the warning can give the
        // number CSV leaves out.
        if (snap.AttachmentCount > 0)
            Result.Warnings.push_back(CountedText(snap.AttachmentCount, "attachment is", "attachments are") +
                                      " not in the export: CSV has no place for files (json and keepass-xml keep them)");
    } else if (Format == "keepass-xml") {
        WriteKeePassXmlExport(snap, Result.Text, Result.Warnings);
    } else {
        WriteJsonExport(snap, Result.Text);
    }
}
