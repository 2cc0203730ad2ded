// Reading an import in two passes over its input, so that neither holds the whole document: the
// check reads all of it and keeps only what storing needs (folders, notices, the count, what
// entries refer to, the attachments' contents in a spool on disk), failing before the box is
// touched; the replay reads it again and hands the entries over one by one, in the order they
// are stored. Every input may be hostile: nesting, texts, folders and attachments are bounded
// (ImportLimits.h), nothing recurses, and what an input claims about sizes is checked against
// what it holds before anything is sized by it.
#pragma once

#include "transfer/AttachmentSpool.h"
#include "transfer/ImportLimits.h"
#include "transfer/ImportSource.h"
#include "transfer/TransferData.h"

#include <functional>
#include <memory>
#include <utility>

using TImportTake = std::function<void(TImportEntry&)>;

class TImportReader {
public:
    virtual ~TImportReader() = default;
    // Raises ETransferError (code 1) naming the input and the line or element when it is no such
    // file, or more than the limits take; code 3 when the spool cannot be written. Data gets
    // the format, folders and notices, and Count the entries.
    virtual void Check(TImportSource& In, TImportData& Data, std::size_t& Count) = 0;
    // Only after Check, on the same input. Raises ETransferError when the input no longer reads as
    // it did, and whatever Take raises. The entries' attachments wait in Spool().
    virtual void Replay(TImportSource& In, const TImportTake& Take) = 0;
    const TAttachmentSpool& Spool() const { return *FSpool; }
    // For the next Check: Peek gets each entry the check reads, in the order it reads them, as
    // far as the check can tell it (an entry's listed folder may not be known yet: it is left
    // out). Whatever Peek raises passes on. Raises nothing.
    void SetPeek(TImportTake Peek) { FPeek = std::move(Peek); }
    // After a Check with a Peek: whether Peek got every entry Replay hands over, in Replay's order
    // and as Replay hands it over (its listed folder aside). Readers that cannot tell that while
    // checking peek at nothing and answer false. Raises nothing.
    virtual bool Peeked() const { return false; }

protected:
    TImportReader(const std::string& InputName, const TImportLimits& Limits, const std::string& SpoolBeside)
        : FInput(InputName), FLimits(Limits), FSpool(std::make_unique<TAttachmentSpool>(SpoolBeside))
    {
    }
    std::string FInput;
    TImportLimits FLimits;
    std::unique_ptr<TAttachmentSpool> FSpool;
    TImportTake FPeek;
};

// Format: a name of TransferFormats() ("json", "csv", "keepass-xml", "chromium-csv", "firefox-csv",
// "1password-csv", "bitwarden-json"); any other reads our JSON. InputName is what messages call
// the input; the spool goes beside the file SpoolBeside (the box), or to the temporary folder
// when it is empty. Raises nothing.
std::unique_ptr<TImportReader> NewImportReader(const std::string& Format, const std::string& InputName,
                                               const TImportLimits& Limits = {},
                                               const std::string& SpoolBeside = std::string());

// Both passes over text in memory (gzip-packed or not), the entries collected with their
// attachments' contents. Raises as Check. Text is wiped.
TImportData ReadImportText(const std::string& Format, std::string& Text, const std::string& InputName,
                           std::size_t PieceBytes = TImportSource::kPieceBytes, const TImportLimits& Limits = {});
