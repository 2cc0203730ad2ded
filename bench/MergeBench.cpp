// Merging two copies of a 10,000-entry box (20 folders of 500 web entries) that differ in 1 % of
// their entries: the copy changed 50 passwords, deleted 25 entries and added 25, this box changed
// 25 others and added 10. Times the three-way merge (with the ancestor) and the two-way merge, each
// in a child process of its own whose peak memory is read after it ends; exits 1 when one takes
// more than 1 s or 100 MiB.
//
//   bench_merge [FOLDER]   (a temporary folder by default)
#include "boxdata/BoxMerge.h"
#include "boxdata/BoxRules.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

const char* kPassword = "bench-password";

void MakeBox(const std::string& File)
{
    TDbFileMgr box;
    box.CreateDatabase(File, kPassword, true, false, "", "");
    box.OpenDatabase(File, kPassword);
    box.BeginUpdate();
    int n = 0;
    for (int f = 0; f < 20; ++f) {
        TZembraFolder folder;
        folder.ParentID = ztNetItem;
        folder.Name = "folder-" + std::to_string(f + 1);
        folder.SortCode = 100 + 10 * f;
        int32_t folderId = 0;
        box.AddFolder(folder, folderId);
        for (int i = 0; i < 500; ++i, ++n) {
            TZmbNetItem item;
            item.FolderID = folderId;
            item.Caption = "站点 " + std::to_string(n);
            item.UserName = "user" + std::to_string(n);
            item.Password = "Pw-" + std::to_string(n * 7919 % 100000);
            item.Hyperlink = "https://site" + std::to_string(n) + ".example.com/login";
            item.Comments = "账号备注 " + std::to_string(n) + "：注册于 2019 年。";
            item.SortCode = 10 * (i + 1);
            int32_t id = 0;
            box.AddNetItem(item, id);
        }
    }
    box.EndUpdate();
}

// Changes every Step-th entry from First: a new password, or (Delete) away; then adds Added new ones.
void Change(const std::string& File, int First, int Step, int Count, bool Delete, int Added, const std::string& Tag)
{
    TDbFileMgr box;
    box.OpenDatabase(File, kPassword);
    box.BeginUpdate();
    TZembraFolders folders;
    box.GetFolderList(ztNetItem, folders);
    TZmbNetItems items;
    box.GetNetItemList(folders.at(0).ID, false, items);
    for (const TZembraFolder& f : folders) {
        TZmbNetItems more;
        box.GetNetItemList(f.ID, false, more);
        if (f.ID != folders.at(0).ID)
            for (auto& i : more)
                items.push_back(std::move(i));
    }
    for (int k = 0, at = First; k < Count; ++k, at += Step) {
        TZmbNetItem& item = items.at(std::size_t(at));
        if (Delete)
            box.DeleteNetItem(item.ID);
        else {
            item.Password = "changed-" + Tag + "-" + std::to_string(at);
            box.ModifyNetItem(item.ID, item);
        }
    }
    for (int k = 0; k < Added; ++k) {
        TZmbNetItem item;
        item.FolderID = folders.at(std::size_t(k) % folders.size()).ID;
        item.Caption = Tag + " new " + std::to_string(k);
        item.Password = "new";
        item.SortCode = NextSortCode(box.GetNetMaxSortCode(item.FolderID));
        int32_t id = 0;
        box.AddNetItem(item, id);
    }
    box.EndUpdate();
}

struct TRun {
    double Seconds = 0;
    double PeakMiB = 0;
    std::size_t Events = 0;
};

// Runs one merge in a child process: its time, and its peak memory read after it ends.
TRun MergeInChild(const std::string& Dir, bool ThreeWay)
{
    std::filesystem::copy_file(Dir + "/ours.zmb", Dir + "/work.zmb", std::filesystem::copy_options::overwrite_existing);
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        TDbFileMgr box, copy, base;
        box.OpenDatabase(Dir + "/work.zmb", kPassword);
        copy.OpenDatabase(Dir + "/copy.zmb", kPassword);
        if (ThreeWay)
            base.OpenDatabase(Dir + "/base.zmb", kPassword);
        const auto start = std::chrono::steady_clock::now();
        TMergeReport report;
        box.Merge({&copy}, ThreeWay ? &base : nullptr, false, report);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        TRun run{seconds, 0, report.Events.size()};
        (void)!write(fds[1], &run, sizeof run);
        _exit(0);
    }
    close(fds[1]);
    TRun run;
    (void)!read(fds[0], &run, sizeof run);
    close(fds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.PeakMiB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

} // namespace

int main(int argc, char** argv)
{
    std::string dir;
    if (argc > 1)
        dir = argv[1];
    else {
        char pattern[] = "/tmp/zmbmergeXXXXXX";
        dir = mkdtemp(pattern);
    }
    MakeBox(dir + "/base.zmb");
    std::filesystem::copy_file(dir + "/base.zmb", dir + "/ours.zmb");
    std::filesystem::copy_file(dir + "/base.zmb", dir + "/copy.zmb");
    Change(dir + "/copy.zmb", 7, 97, 50, false, 25, "copy");
    Change(dir + "/copy.zmb", 11, 389, 25, true, 0, "copy");
    Change(dir + "/ours.zmb", 13, 211, 25, false, 10, "ours");
    bool ok = true;
    for (bool threeWay : {true, false}) {
        const TRun run = MergeInChild(dir, threeWay);
        const bool fits = run.Seconds <= 1.0 && run.PeakMiB <= 100.0;
        ok = ok && fits;
        std::printf("%s merge of two 10,000-entry copies differing in 1 %%: %.3f s, peak %.1f MiB, %zu changes noted%s\n",
                    threeWay ? "three-way" : "two-way", run.Seconds, run.PeakMiB, run.Events,
                    fits ? "" : "  (misses 1 s / 100 MiB)");
    }
    if (argc <= 1)
        std::filesystem::remove_all(dir);
    return ok ? 0 : 1;
}
