#include "ui/main/ImportTask.h"

#include "dataproc/UpdateBracket.h"

TImportTask::TImportTask(const std::string& Input, const std::string& Format, const std::string& BoxFileName)
    : FRun(Input, Format, BoxFileName)
{
}

TImportSummary TImportTask::Prepare(TDbFileMgr& Box, TTransferProgress& Progress)
{
    TImportEvents events = Progress.ImportEvents();
    Progress.SetStep(0, 2, QStringLiteral("正在读取导入文件……"));
    // Where the format allows, the reading makes the preview too; else the preview reads again.
    FRun.CheckPreviewing(Box, TImportSummary::kMaxListed, events);
    TImportSummary summary;
    for (const std::string& n : FRun.Plan().Notices)
        summary.Notices << QString::fromStdString(n);
    events.OnWarning = [&summary](const std::string& Line) {
        if (summary.Changes.size() < TImportSummary::kMaxListed)
            summary.Changes << QString::fromStdString(Line);
    };
    Progress.SetStep(1, 2, QStringLiteral("正在检查要导入的内容……"));
    summary.Counts = FRun.Preview(Box, events);
    // Each warning counts once among the cut fields, the altered texts or the one-time settings.
    const TImportCounts& c = summary.Counts;
    const std::size_t warned = c.FieldsCut + c.TextsAltered + c.OtpWarnings;
    const auto listed = static_cast<std::size_t>(summary.Changes.size());
    summary.MoreChanges = warned > listed ? warned - listed : 0;
    return summary;
}

TImportCounts TImportTask::Store(TDbFileMgr& Box, TTransferProgress& Progress)
{
    Progress.SetStep(0, 1, QStringLiteral("正在导入，请稍候……"));
    TUpdateBracket bracket(Box);
    return FRun.Store(Box, Progress.ImportEvents());
}
