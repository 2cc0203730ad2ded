// merge BOX OTHER... [--base ANCESTOR] [--dry-run] [--json]
// merge --conflicts BOX [--all [--base ANCESTOR] [--dry-run] [--json]]
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "cli/MergeRun.h"
#include "cli/Output.h"
#include "platform/Exception.h"
#include "services/ConflictCopies.h"

#include <cstdio>
#include <iostream>
#include <memory>

namespace {

// Copies stays empty with --conflicts, which finds the copies itself. All is accepted only
// together with Conflicts.
struct TMergeOptions {
    std::string Box;
    std::vector<std::string> Copies;
    std::string Base;
    bool DryRun = false;
    bool Json = false;
    bool Conflicts = false;
    bool All = false;
};

int RunConflicts(const TMergeOptions& O)
{
    std::vector<std::string> found;
    try {
        // A file error while searching is turned into a CLI error with the file-fault exit code.
        found = FindConflictCopies(O.Box);
    } catch (const EFileError& e) {
        throw ECliError(ecFileFault, e.Message());
    }
    // Without --all, the copies are only listed. The "none found" note goes to standard error, so
    // standard output holds just the list or the JSON.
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
    // All found copies are merged in one request, with the same base and dry-run setting the user
    // gave.
    const TMergeRequest request{O.Box, found, O.Base, O.DryRun};
    const TMergeReport report = MergeBoxFiles(request);
    PrintMergeReport(std::cout, request, report, O.Json);
    // A dry run returns before any copy is moved, so the copies stay where they were found.
    if (O.DryRun)
        return MergeExitCode(report);
    // The copies stay, out of the way: a merge that took something wrong can still be undone
    // by hand. A copy that cannot be moved only gets a warning: the box is merged (so 3, "the
    // box unchanged", would be wrong), and merging the copy again later changes nothing.
    for (const std::string& f : found) {
        try {
            const std::string moved = MoveMergedCopy(f);
            std::cerr << "zembrix-cli: moved " << Printable(f) << " to " << Printable(moved) << '\n';
        } catch (const EFileError& e) {
            std::cerr << "zembrix-cli: warning: " << Printable(e.what()) << '\n';
        }
    }
    return MergeExitCode(report);
}

// Checks the option combinations before any file is touched: --conflicts takes no copies, --all
// needs --conflicts, and a plain merge needs at least one copy.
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
    // When --base is not given, Base is empty, the same value git-merge passes when there is no
    // common ancestor.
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
    // OTHER is optional here so that --conflicts can run with only BOX. RunMerge then requires at
    // least one copy otherwise.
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
