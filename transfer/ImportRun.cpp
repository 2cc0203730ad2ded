#include "transfer/ImportRun.h"

#include "transfer/TransferFormats.h"

#include <exception>
#include <vector>

TImportRun::TImportRun(const std::string& Input, const std::string& Format, const std::string& SpoolBeside,
                       const TImportLimits& Limits)
    : FFormat(Format), FSource(Input, Limits.InputBytes)
{
    if (FFormat.empty()) {
        const TFormatGuess guess = GuessImportFormat(FSource);
        if (guess.Format.empty())
            throw EUnknownImportFormat(Input, guess.Why);
        FFormat = guess.Format;
    }
    FReader = NewImportReader(FFormat, Input, Limits, SpoolBeside);
}

// The preview made while checking. The listed folders, whose warnings come first, are known only
// once the check ends, so the entries' warnings wait until then; the first Kept of them are all a
// caller lists.
struct TImportRun::TPeek {
    TPeek(TDbFileMgr& Box, std::size_t WarningsKept)
        : Kept(WarningsKept), Writer(Box, nullptr, [this](const std::string& Line) { To(Line); }, true)
    {
    }
    std::size_t Kept;
    TImportLineProc To; // where the writer's warnings go now
    TImportWriter Writer;
    std::vector<std::string> Lines; // the first Kept warnings of the entries
    std::exception_ptr Fault;       // what the box would refuse; the preview stopped there
    bool Paths = false;             // folder paths were made before the listed folders were known
    bool Lost = false;              // an entry's path starts at a listed folder, not known yet
};

TImportRun::~TImportRun() = default;

void TImportRun::CheckPreviewing(TDbFileMgr& Box, std::size_t WarningsKept, const TImportEvents& Events)
{
    auto peek = std::make_unique<TPeek>(Box, WarningsKept);
    TPeek& p = *peek;
    p.To = [&p](const std::string& Line) {
        if (p.Lines.size() < p.Kept)
            p.Lines.push_back(Line);
    };
    FReader->SetPeek([&p](TImportEntry& E) {
        if (p.Fault || p.Lost)
            return; // the preview ends where the storing would stop
        if (!E.Folder.Names.empty()) {
            p.Lost = E.Folder.Index >= 0;
            p.Paths = true;
        }
        try {
            if (!p.Lost)
                p.Writer.Peek(E);
        } catch (const ETransferError&) {
            p.Fault = std::current_exception();
        }
    });
    struct TUnpeek {
        TImportReader& Reader;
        ~TUnpeek() { Reader.SetPeek(nullptr); }
    } unpeek{*FReader};
    Check(Events);
    FPeek = std::move(peek);
}

void TImportRun::Check(const TImportEvents& Events)
{
    FPeek.reset();
    FSource.SetOnRead(Events.OnProgress);
    FPlan = TImportData();
    FCount = 0;
    FSource.Rewind();
    FReader->Check(FSource, FPlan, FCount);
    FSource.SetOnRead(nullptr);
}

TImportCounts TImportRun::Walk(TDbFileMgr& Box, const TImportEvents& Events, bool Preview, TImportCounts& Counts)
{
    TImportWriter writer(Box, Events.OnLine, Events.OnWarning, Preview);
    struct TSync {
        const TImportWriter& Writer;
        TImportCounts& Counts;
        ~TSync() { Counts = Writer.Counts(); }
    } sync{writer, Counts};
    writer.WriteFolders(FPlan.Folders);
    // A preview reads the input again, so its progress is the reading's; storing counts entries.
    if (Preview)
        FSource.SetOnRead(Events.OnProgress);
    struct TQuiet {
        TImportSource& Source;
        ~TQuiet() { Source.SetOnRead(nullptr); }
    } quiet{FSource};
    FSource.Rewind();
    int64_t done = 0;
    const auto total = static_cast<int64_t>(FCount);
    FReader->Replay(FSource, [&](TImportEntry& E) {
        writer.Store(E);
        ++done;
        if (!Preview && Events.OnProgress)
            Events.OnProgress(done, total);
    });
    return writer.Counts();
}

TImportCounts TImportRun::Preview(TDbFileMgr& Box, const TImportEvents& Events)
{
    const std::unique_ptr<TPeek> peek = std::move(FPeek);
    // Paths made before the listed folders: the storing makes them after those.
    if (!peek || !FReader->Peeked() || peek->Lost || (peek->Paths && !FPlan.Folders.empty())) {
        TImportCounts counts;
        return Walk(Box, Events, true, counts);
    }
    std::size_t given = 0;
    peek->To = [&](const std::string& Line) {
        if (given++ < peek->Kept && Events.OnWarning)
            Events.OnWarning(Line);
    };
    peek->Writer.WriteFolders(FPlan.Folders);
    for (const std::string& line : peek->Lines)
        peek->To(line);
    if (peek->Fault)
        std::rethrow_exception(peek->Fault);
    return peek->Writer.Counts();
}

TImportCounts TImportRun::Store(TDbFileMgr& Box, const TImportEvents& Events)
{
    FStored = TImportCounts();
    return Walk(Box, Events, false, FStored);
}
