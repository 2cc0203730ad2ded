// One import from a file into the open box, the same for the tool and the window: the check reads
// the whole input before anything is written, a preview walks the storing without writing (what
// it would make, reuse, cut and change; made during the check where the format allows, else by
// reading the input again), and the storing adds everything inside the caller's one update
// bracket, so that a failure or a cancel takes all of it back.
#pragma once

#include "boxdata/DbFileMgr.h"
#include "transfer/ImportLimits.h"
#include "transfer/ImportReader.h"
#include "transfer/ImportSource.h"
#include "transfer/ImportWriter.h"
#include "transfer/TransferError.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct TImportEvents {
    TImportLineProc OnLine;    // what went where: a folder made, an entry stored
    TImportLineProc OnWarning; // a field cut to its width, characters the box cannot store
    // Done of Total: bytes of the input while reading, entries while storing. What it raises
    // stops the run and passes on (a cancel).
    std::function<void(int64_t Done, int64_t Total)> OnProgress;
};

// The input's format could not be told from its content; Why says what was seen.
class EUnknownImportFormat : public ETransferError {
public:
    EUnknownImportFormat(const std::string& Input, std::string Why)
        : ETransferError(tfRejected, Input + ": the format cannot be told from the content: " + Why), FWhy(std::move(Why))
    {
    }
    const std::string& Why() const { return FWhy; }

private:
    std::string FWhy;
};

class TImportRun {
public:
    // Opens Input to be read as Format (a name of TransferFormats()), or as its first bytes tell
    // when Format is empty; attachments wait in a spool beside SpoolBeside (the box). Raises
    // ETransferError as TImportSource does: code 3 when the file cannot be read, 2 when it is too
    // large; EUnknownImportFormat when Format is empty and the content tells none.
    TImportRun(const std::string& Input, const std::string& Format, const std::string& SpoolBeside,
               const TImportLimits& Limits = {});
    ~TImportRun();
    TImportRun(const TImportRun&) = delete;
    TImportRun& operator=(const TImportRun&) = delete;

    const std::string& Format() const { return FFormat; }
    // The first character of the input that is not white space (0 for none). Raises as reading does.
    char FirstNonSpace() { return FSource.FirstNonSpace(); }

    // Reads all of the input. Raises ETransferError (code 1) naming the input and the place when it
    // is no such file or holds more than a box takes, and what OnProgress raises.
    void Check(const TImportEvents& Events = {});
    // After Check: the folders, notices and entry count it found.
    const TImportData& Plan() const { return FPlan; }
    std::size_t Count() const { return FCount; }

    // Check, and as much of Preview of Box as the reading can make (the window's summary): where
    // the format lets the check tell each entry as the storing will take it, Preview then reads
    // nothing more. Its OnWarning then gets the first WarningsKept warnings only (the counts count
    // every one), and OnLine nothing. Raises as Check, and what reading Box's folders raises.
    void CheckPreviewing(TDbFileMgr& Box, std::size_t WarningsKept, const TImportEvents& Events = {});

    // After Check (or CheckPreviewing, with the same Box): what Store would do to Box, without
    // writing anything; the warnings go to OnWarning. Raises ETransferError (code 1) for what the
    // box would refuse (folders too deep, too many), when the input no longer reads as it did, and
    // what OnProgress raises.
    TImportCounts Preview(TDbFileMgr& Box, const TImportEvents& Events = {});
    // After Check, inside one update bracket of Box: stores the folders and every entry. Raises
    // what Box raises, ETransferError as Preview, and what OnProgress raises; the caller's
    // bracket then takes back all that was stored. Stored() counts what it had stored by then.
    TImportCounts Store(TDbFileMgr& Box, const TImportEvents& Events = {});
    const TImportCounts& Stored() const { return FStored; }

private:
    struct TPeek;
    TImportCounts Walk(TDbFileMgr& Box, const TImportEvents& Events, bool Preview, TImportCounts& Counts);

    std::string FFormat;
    TImportSource FSource;
    std::unique_ptr<TImportReader> FReader;
    TImportData FPlan;
    std::size_t FCount = 0;
    TImportCounts FStored;
    std::unique_ptr<TPeek> FPeek; // the preview CheckPreviewing made
};
