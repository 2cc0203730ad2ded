// merge BOX OTHER... [--base ANCESTOR] [--dry-run] [--json]
// merge --conflicts BOX [--all [--base ANCESTOR] [--dry-run] [--json]]
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "cli/ConflictCopies.h"
#include "cli/MergeRun.h"
#include "cli/Output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TMergeOptions {
    std::string Box;
    std::vector<std::string> Copies;
    std::string Base;
    bool DryRun = false;
    bool Json = false;
    bool Conflicts = false;
    bool All = false;
};

// The folder "merged" beside File, made readable by the user only when missing. Raises code 3
// when it cannot be made or is no folder.
std::string MergedFolder(const std::string& File)
{
    const std::size_t slash = File.rfind('/');
    const std::string folder = (slash == std::string::npos ? std::string() : File.substr(0, slash + 1)) + "merged";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        RaiseFileError(ecFileFault, folder, std::string("cannot make the folder: ") + std::strerror(errno));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        RaiseFileError(ecFileFault, folder, "not a folder");
    return folder;
}

// "name.zmb", then "name.2.zmb", "name.3.zmb", ...
std::string Numbered(const std::string& Name, int N)
{
    if (N == 1)
        return Name;
    const std::size_t dot = Name.rfind('.');
    if (dot == std::string::npos || dot == 0)
        return Name + "." + std::to_string(N);
    return Name.substr(0, dot) + "." + std::to_string(N) + Name.substr(dot);
}

// Moves a merged copy into the folder "merged" beside it, never over a file there (a number is
// added to the name instead). Answers the new path; raises code 3 when it cannot be moved.
std::string MoveAside(const std::string& File)
{
    const std::string folder = MergedFolder(File);
    const std::size_t slash = File.rfind('/');
    const std::string name = slash == std::string::npos ? File : File.substr(slash + 1);
    for (int n = 1; n < 10000; ++n) {
        const std::string target = folder + "/" + Numbered(name, n);
        if (::renameat2(AT_FDCWD, File.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST)
            RaiseFileError(ecFileFault, File, "cannot move it into " + folder + ": " + std::strerror(errno));
    }
    RaiseFileError(ecFileFault, File, "cannot move it into " + folder + ": too many files of that name there");
}

int RunConflicts(const TMergeOptions& O)
{
    const std::vector<std::string> found = FindConflictCopies(O.Box);
    if (!O.All) {
        if (O.Json) {
            TJson doc;
            doc["box"] = O.Box;
            doc["conflict_copies"] = found;
            PrintJson(std::cout, doc);
        } else {
            for (const std::string& f : found)
                std::cout << Printable(f) << '\n';
        }
        if (found.empty())
            std::cerr << "zembrix-cli: no conflict copies of " << Printable(O.Box) << '\n';
        return ecSuccess;
    }
    if (found.empty()) {
        std::cerr << "zembrix-cli: no conflict copies of " << Printable(O.Box) << ", nothing to merge\n";
        return ecSuccess;
    }
    const TMergeRequest request{O.Box, found, O.Base, O.DryRun};
    const TMergeReport report = MergeBoxFiles(request);
    PrintMergeReport(std::cout, request, report, O.Json);
    if (O.DryRun)
        return MergeExitCode(report);
    // The copies stay, out of the way: a merge that took something wrong can still be undone
    // by hand. A copy that cannot be moved only gets a warning: the box is merged (so 3, "the
    // box unchanged", would be wrong), and merging the copy again later changes nothing.
    for (const std::string& f : found) {
        try {
            const std::string moved = MoveAside(f);
            std::cerr << "zembrix-cli: moved " << Printable(f) << " to " << Printable(moved) << '\n';
        } catch (const ETransferError& e) {
            std::cerr << "zembrix-cli: warning: " << Printable(e.what()) << '\n';
        }
    }
    return MergeExitCode(report);
}

int RunMerge(const TMergeOptions& O)
{
    if (O.Conflicts) {
        if (!O.Copies.empty())
            RaiseUsage("--conflicts finds the copies itself; give only the box");
        return RunConflicts(O);
    }
    if (O.All)
        RaiseUsage("--all goes with --conflicts");
    if (O.Copies.empty())
        RaiseUsage("name at least one copy to merge into " + O.Box + " (or use --conflicts)");
    const TMergeRequest request{O.Box, O.Copies, O.Base, O.DryRun};
    const TMergeReport report = MergeBoxFiles(request);
    PrintMergeReport(std::cout, request, report, O.Json);
    return MergeExitCode(report);
}

} // namespace

void AddMergeCommand(CLI::App& App, TCommandTable& Table)
{
    auto o = std::make_shared<TMergeOptions>();
    CLI::App* c = App.add_subcommand("merge", "Merge copies of a box (from a sync folder, a backup) into it");
    c->add_option("BOX", o->Box, "The box that takes the changes")->required();
    c->add_option("OTHER", o->Copies, "The copies to merge from (only read)");
    c->add_option("--base", o->Base, "Their common ancestor (a backup, say): merge three ways");
    c->add_flag("--dry-run", o->DryRun, "Only report what would change");
    c->add_flag("--json", o->Json, "Print the report as JSON (never a password or comment)");
    c->add_flag("--conflicts", o->Conflicts, "List the conflict copies sync engines left beside BOX");
    c->add_flag("--all", o->All,
                "With --conflicts: merge them all, then move each into the folder merged/ beside it");
    c->footer("The password is asked once and tried on every copy; it is asked again only for a copy that refuses "
              "it. Entries changed on both sides are kept twice, the incoming one titled with \"(冲突)\".\n"
              "Exit 0: merged without conflicts; 1: merged with conflicts; 3: failed, the box unchanged.");
    Table.Add(c, [o] { return RunMerge(*o); }, &o->Box);
}
