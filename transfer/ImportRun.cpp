#include "transfer/ImportRun.h"

#include "transfer/TransferFormats.h"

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

TImportRun::~TImportRun() = default;

void TImportRun::Check(const TImportEvents& Events)
{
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
    TImportCounts counts;
    return Walk(Box, Events, true, counts);
}

TImportCounts TImportRun::Store(TDbFileMgr& Box, const TImportEvents& Events)
{
    FStored = TImportCounts();
    return Walk(Box, Events, false, FStored);
}
