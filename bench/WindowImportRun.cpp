// The window's import of one file into a box, without its dialogs: the reading and the preview
// that make the summary, then the storing in one update bracket, with the window's progress and
// stop checks attached (a TTransferProgress without a dialog), on the offscreen platform. The
// benchmark script runs it beside `zembrix-cli import` of the same file.
//
//   window_import_run BOX INPUT [FORMAT]   (the password on the first line of standard input)
#include "boxdata/DbFileMgr.h"
#include "transfer/TransferFormats.h"
#include "ui/main/ImportTask.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: window_import_run BOX INPUT [FORMAT]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string box = argv[1];
    const std::string input = argv[2];
    const std::string format = argc == 4 ? argv[3] : std::string(); // told by the content, as in the window
    std::string password;
    std::getline(std::cin, password);
    try {
        DbFileMgr.OpenDatabase(box, password);
        TImportTask task(input, format, box);
        TTransferProgress progress(nullptr, QString());
        using TClock = std::chrono::steady_clock;
        const auto t0 = TClock::now();
        const TImportSummary summary = task.Prepare(DbFileMgr, progress);
        const auto t1 = TClock::now();
        const TImportCounts c = task.Store(DbFileMgr, progress);
        const auto t2 = TClock::now();
        DbFileMgr.CloseDatabase();
        const auto ms = [](TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
        std::printf("summary of %zu entries in %.0f ms, %zu stored in %.0f ms, %zu folders made\n",
                    summary.Counts.Web + summary.Counts.Bank + summary.Counts.Notes, ms(t1 - t0),
                    c.Web + c.Bank + c.Notes, ms(t2 - t1), c.FoldersCreated);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "window_import_run: %s\n", e.what());
        return 1;
    }
    return 0;
}
