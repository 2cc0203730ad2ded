// bench_mainform: the main window offscreen, in one run, on a box of 10,000 web entries and on
// one of 100,000: the box opened and its first folder shown, a big folder selected (5,000 and
// 50,000 entries), that list sorted by a column full of equal titles, a first search over the
// whole box with its results shown (the window reads every entry's texts then), and a second
// search for another text whose first hit lies in the folder shown; beside it, a search whose
// first hit lies in another folder, which lists that folder (no target: that is the listing's
// figure). Each step is timed until the window has drawn the result; the figures are the median
// of several runs, beside the box's open time alone. Every fourth entry has a one-time setting;
// each series runs with the list's column of codes hidden and again with it shown, which adds the
// column's second (its cells on screen drawn again). Each series runs in a process of its own,
// whose peak memory is the window's. Exits 1 when a step misses its target.
#include "app/AppObjects.h"
#include "app/SysDM.h"
#include "boxdata/DbFileMgr.h"
#include "services/AppOptMgr.h"
#include "ui/main/FolderTreeModel.h"
#include "ui/main/MainFrm.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <ctime>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int32_t kWebCategory = 1;
constexpr int32_t kMailFolder = 4;
const char* const kPassword = "bench password";

// One box and the targets its window must meet. Odd entries go to 电子邮件 (the big folder);
// even ones to the web category (the folder shown first) and, when SmallFolders is set, in turns
// to it and to that many folders of their own beside it. Titles repeat every 100 entries, so
// sorting by title has many ties.
struct TShape {
    int Entries;
    int SmallFolders;
    int Runs;
    double ShownMs, ListedMs, SortedMs, SearchedMs, SearchedAgainMs, TickedMs;
    double PeakMiB; // 0: none
};

const TShape kShapes[] = {
    {10000, 0, 5, 300, 150, 100, 200, 10, 10, 0},
    {100000, 99, 3, 150, 150, 100, 400, 20, 10, 250},
};

int FirstFolderCount(const TShape& Shape)
{
    return Shape.Entries / 2 / (Shape.SmallFolders + 1);
}

// The folder of entry I; Folders holds the web category and then the small folders.
int32_t FolderOf(int I, const std::vector<int32_t>& Folders)
{
    if (I % 2 == 1)
        return kMailFolder;
    return Folders[static_cast<std::size_t>(I / 2) % Folders.size()];
}

void MakeBox(const std::string& FileName, const TShape& Shape)
{
    if (!DbFileMgr.CreateDatabase(FileName, kPassword, true, false, "", ""))
        std::exit(2);
    DbFileMgr.OpenDatabase(FileName, kPassword);
    DbFileMgr.BeginUpdate();
    std::vector<int32_t> folders{kWebCategory};
    for (int f = 0; f < Shape.SmallFolders; ++f) {
        int32_t id = 0;
        DbFileMgr.AddFolder(TZembraFolder{0, kWebCategory, "站点 " + std::to_string(f), (f + 1) * 10}, id);
        folders.push_back(id);
    }
    for (int i = 0; i < Shape.Entries; ++i) {
        TZmbNetItem item;
        item.FolderID = FolderOf(i, folders);
        item.Caption = "网站 " + std::to_string(i % 100);
        item.UserName = "user" + std::to_string(i) + "@example.com";
        item.Password = "pw-" + std::to_string(i * 7919 % 100003);
        item.Hyperlink = "https://www.example.com/login/" + std::to_string(i);
        item.Comments = "备注：第 " + std::to_string(i) + " 个账号，每年更换一次密码。";
        if (i % 4 == 0)
            item.Comments = "otpauth://totp/Example:user" + std::to_string(i) + "?secret=JBSWY3DPEHPK3PXP" +
                            std::to_string(i % 10) + "GEZDGNBV\r\n" + item.Comments;
        item.SortCode = (i / 2 + 1) * 10;
        int32_t id = 0;
        DbFileMgr.AddNetItem(item, id);
    }
    DbFileMgr.EndUpdate();
    DbFileMgr.CloseDatabase();
}

// Lets the window handle what waits and draw itself now.
void Settle(QWidget& Window)
{
    QCoreApplication::processEvents();
    Window.repaint();
    QCoreApplication::processEvents();
}

double Median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

// The process's processor time on all its threads: steadier than the wall time on a busy machine.
double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct TFigure {
    TFigure(std::string AWhat, double ATarget) : What(std::move(AWhat)), Target(ATarget) {}
    std::string What;
    double Target; // 0: none
    std::vector<double> Ms;
    std::vector<double> CpuMs;
};

// Wall time of Step in milliseconds; its processor time goes to Cpu.
double TimeMs(const std::function<void()>& Step, std::vector<double>& Cpu)
{
    const double cpu = CpuMs();
    QElapsedTimer timer;
    timer.start();
    Step();
    const double wall = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    Cpu.push_back(CpuMs() - cpu);
    return wall;
}

std::string Count(int N)
{
    const std::string digits = std::to_string(N);
    std::string grouped;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0)
            grouped += ',';
        grouped += digits[k];
    }
    return grouped;
}

// Prints each figure; answers false when one misses its target.
bool Report(const std::vector<const TFigure*>& Figures)
{
    bool met = true;
    for (const TFigure* f : Figures) {
        if (f->Ms.empty())
            continue;
        const double median = Median(f->Ms);
        const double best = *std::min_element(f->Ms.begin(), f->Ms.end());
        std::printf("%-72s median %7.1f ms  best %7.1f ms  cpu %7.1f ms", f->What.c_str(), median, best,
                    Median(f->CpuMs));
        if (f->Target > 0) {
            std::printf("  target <= %.0f ms: %s", f->Target, median <= f->Target ? "met" : "MISSED");
            met = met && median <= f->Target;
        }
        std::printf("\n");
    }
    return met;
}

// The window's series on Box, in this process: 0 when every target is met, 1 when one is missed,
// 2 when the window does not show what it should.
int RunSeries(const fs::path& Dir, const std::string& Box, const TShape& Shape, bool OtpColumn)
{
    int argc = 1;
    char name[] = "bench_mainform";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    TProcessObjects objects;
    AppOptionsMgr().SetFileName((Dir / "Zembrix.ini").string());
    TSysDataModule dataModule;
    AppOptionsMgr().SetValues(AppOpt::BackupFolder, (Dir / "Backup").string());
    AppOptionsMgr().SetValues(AppOpt::ShowOtpColumn, OtpColumn);

    const int first = FirstFolderCount(Shape);
    const int big = Shape.Entries / 2;
    TFigure open{"box opened alone (OpenDatabase)", 0};
    TFigure shown{"first folder shown after the password is accepted (" + Count(first) + " entries)", Shape.ShownMs};
    TFigure listed{"folder of " + Count(big) + " entries selected and listed", Shape.ListedMs};
    TFigure sorted{"that list sorted by title (50 titles, " + Count(big / 50) + " entries each)", Shape.SortedMs};
    TFigure searched{"first search of the whole box, results shown", Shape.SearchedMs};
    TFigure searchedAgain{"second search (another text), results shown", Shape.SearchedAgainMs};
    TFigure searchedElsewhere{"a search whose first hit lists another folder (" + Count(first) + " entries)", 0};
    TFigure ticked{"the column's second: its cells on screen drawn again", Shape.TickedMs};
    int hits = 0;
    for (int run = 0; run < Shape.Runs; ++run) {
        open.Ms.push_back(TimeMs([&] { DbFileMgr.OpenDatabase(Box, kPassword); }, open.CpuMs));
        DbFileMgr.CloseDatabase();

        std::unique_ptr<TMainForm> form;
        shown.Ms.push_back(TimeMs([&] {
            DbFileMgr.OpenDatabase(Box, kPassword);
            form = std::make_unique<TMainForm>();
            form->show();
            Settle(*form);
        }, shown.CpuMs));
        auto* tree = form->findChild<QTreeView*>(QStringLiteral("TreeView"));
        auto* list = form->findChild<QTreeView*>(QStringLiteral("ListView"));
        auto* model = static_cast<TFolderTreeModel*>(tree->model());
        if (list->model()->rowCount() != first) {
            std::fprintf(stderr, "the first folder lists %d entries\n", list->model()->rowCount());
            return 2;
        }
        listed.Ms.push_back(TimeMs([&] {
            tree->setCurrentIndex(model->IndexOf(model->FindNode(kMailFolder)));
            Settle(*form);
        }, listed.CpuMs));
        if (list->model()->rowCount() != big) {
            std::fprintf(stderr, "the big folder lists %d entries\n", list->model()->rowCount());
            return 2;
        }
        if (OtpColumn) {
            auto* timer = form->findChild<QTimer*>(QStringLiteral("OtpTimer"));
            if (timer == nullptr || !timer->isActive()) {
                std::fprintf(stderr, "the column of codes is not drawn each second\n");
                return 2;
            }
            ticked.Ms.push_back(TimeMs([&] {
                QMetaObject::invokeMethod(timer, "timeout");
                Settle(*form);
            }, ticked.CpuMs));
        }
        sorted.Ms.push_back(TimeMs([&] {
            emit list->header()->sectionClicked(0);
            Settle(*form);
        }, sorted.CpuMs));
        auto* search = form->findChild<QLineEdit*>(QStringLiteral("SearchBox"));
        auto* results = form->findChild<QTreeView*>(QStringLiteral("SearchResultListView"));
        search->setText(QStringLiteral("user1"));
        searched.Ms.push_back(TimeMs([&] {
            emit search->returnPressed();
            Settle(*form);
        }, searched.CpuMs));
        hits = results->model()->rowCount();
        search->setText(QStringLiteral("user3"));
        searchedAgain.Ms.push_back(TimeMs([&] {
            emit search->returnPressed();
            Settle(*form);
        }, searchedAgain.CpuMs));
        if (results->model()->rowCount() != hits) {
            std::fprintf(stderr, "the second search finds %d entries, the first %d\n", results->model()->rowCount(),
                         hits);
            return 2;
        }
        search->setText(QStringLiteral("user2"));
        searchedElsewhere.Ms.push_back(TimeMs([&] {
            emit search->returnPressed();
            Settle(*form);
        }, searchedElsewhere.CpuMs));
        if (list->model()->rowCount() != first) {
            std::fprintf(stderr, "the hit's folder lists %d entries\n", list->model()->rowCount());
            return 2;
        }
        form.reset();
        DbFileMgr.CloseDatabase();
    }

    std::printf("box: %s web entries (%s in the first folder, %s in another; every fourth with a one-time "
                "setting), %.1f MB, %d runs; each search finds %d entries; the column of codes %s\n",
                Count(Shape.Entries).c_str(), Count(first).c_str(), Count(big).c_str(),
                static_cast<double>(fs::file_size(Box)) / 1048576.0, Shape.Runs, hits, OtpColumn ? "shown" : "hidden");
    const bool met =
        Report({&open, &shown, &listed, &ticked, &sorted, &searched, &searchedAgain, &searchedElsewhere});
    std::fflush(stdout);
    return met ? 0 : 1;
}

// Runs Body in a child process; answers its exit status (2 when it did not exit) and its peak
// resident memory.
int InChild(const std::function<int()>& Body, double& PeakMiB)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0)
        _exit(Body());
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 2;
    PeakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}

} // namespace

// bench_mainform [ENTRIES]: every box, or only the one of ENTRIES entries.
int main(int argc, char** argv)
{
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const fs::path dir = fs::temp_directory_path() / ("zmb-bench-mainform-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int status = 0;
    for (const TShape& shape : kShapes) {
        if (only != 0 && shape.Entries != only)
            continue;
        const std::string box = (dir / ("bench-" + std::to_string(shape.Entries) + ".zmb")).string();
        double peak = 0;
        if (InChild([&] {
                TProcessObjects objects;
                MakeBox(box, shape);
                return 0;
            }, peak) != 0) {
            status = 2;
            break;
        }
        for (const bool otpColumn : {false, true}) {
            const int series = InChild([&] { return RunSeries(dir, box, shape, otpColumn); }, peak);
            if (series == 2) {
                status = 2;
                break;
            }
            std::printf("%-72s %7.1f MiB", "window process peak memory", peak);
            if (shape.PeakMiB > 0) {
                const bool met = peak <= shape.PeakMiB;
                std::printf("  target <= %.0f MiB: %s", shape.PeakMiB, met ? "met" : "MISSED");
                if (!met)
                    status = std::max(status, 1);
            }
            std::printf("\n\n");
            status = std::max(status, series);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
