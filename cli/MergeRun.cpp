/*
 * Drives a command-line merge from request to report. Merge checks every copy and the base file
 * before asking for any password. It then opens the box in a TBoxSession (read-only for a dry
 * run), opens each other file read-only with the first known password that fits, and calls the
 * box's Merge. MergeBoxFiles turns a refused password into a file fault, so exit code 1 stays
 * reserved for conflicts. PrintMergeReport writes a table or JSON plus a summary on stderr, and
 * MergeExitCode turns the report into 0 or 1.
 */
#include "cli/MergeRun.h"

#include "cli/BoxSession.h"
#include "cli/CliError.h"
#include "cli/Output.h"
#include "cli/SignalHold.h"

#include <iostream>
#include <memory>
#include <sys/stat.h>

namespace {

// These names appear both in the JSON "change" key and in the table's CHANGE column. A value
// outside the switch prints as "?".
const char* ChangeName(TMergeChange Change)
{
    switch (Change) {
    case mcAdded: return "added";
    case mcChanged: return "changed";
    case mcDeleted: return "deleted";
    case mcConflict: return "conflict";
    case mcKeptChange: return "kept";
    case mcRestored: return "restored";
    case mcFolderAdded: return "folder added";
    case mcFolderDeleted: return "folder deleted";
    }
    return "?";
}

bool SameFile(const std::string& A, const std::string& B)
{
    struct stat a {}, b {};
    // The same device and inode mean the same file, even under another name or through a link. If
    // either path cannot be stat-ed, the two are treated as different.
    return ::stat(A.c_str(), &a) == 0 && ::stat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The files to read besides the box: the copies, then the base.
std::vector<std::string> OtherFiles(const TMergeRequest& R)
{
    // The order is copies first, base last; Merge relies on it when it splits the opened managers
    // back into copies and base.
    std::vector<std::string> files = R.Copies;
    if (!R.Base.empty())
        files.push_back(R.Base);
    return files;
}

// Each other file checked before any password is asked: a box, not in use, not the box itself.
void CheckOtherFiles(const TMergeRequest& R)
{
    for (const std::string& file : OtherFiles(R)) {
        // Runs before the TBoxSession is made, so a bad path or the box named as its own copy
        // fails before any password prompt.
        CheckBoxFile(file);
        if (SameFile(file, R.Box))
            RaiseFileError(ecFileFault, file, "this is the box itself, not a copy of it");
    }
}

// The password of File: the first of Known that opens it, else one read now (and added to Known).
TSecretString PasswordOf(const std::string& File, std::vector<TSecretString>& Known)
{
    // Example: the box has password P and a copy has Q. The first such copy fails P, so Q is read
    // and stored, and a later copy with Q then opens without a prompt.
    for (const TSecretString& p : Known)
        if (DbFileMgr.CheckPassword(File, p))
            return p;
    Known.push_back(ReadLoginPassword(File));
    return Known.back();
}

// The other files open, in the order of OtherFiles (each in a manager of its own).
std::vector<std::unique_ptr<TDbFileMgr>> OpenOtherFiles(const TMergeRequest& R, const TSecretString& Password)
{
    // The box's own password is tried first on every file, so copies that share it need no prompt.
    std::vector<TSecretString> known{Password};
    std::vector<std::unique_ptr<TDbFileMgr>> open;
    for (const std::string& file : OtherFiles(R)) {
        const TSecretString password = PasswordOf(file, known);
        auto box = std::make_unique<TDbFileMgr>();
        try {
            box->OpenDatabaseReadOnly(file, password);
        } catch (const std::exception& e) {
            // Any failure to open a copy or base, whatever the exception, becomes a file fault
            // naming that file, with kDamageHint appended.
            RaiseFileError(ecFileFault, file,
                           std::string("the box cannot be opened, it may be damaged: ") + e.what() + kDamageHint);
        }
        open.push_back(std::move(box));
    }
    return open;
}

TMergeReport Merge(const TMergeRequest& R)
{
    CheckOtherFiles(R);
    TBoxSession session(R.Box, R.DryRun ? opRead : opWrite);
    std::vector<std::unique_ptr<TDbFileMgr>> others = OpenOtherFiles(R, session.Password());
    std::vector<TDbFileMgr*> copies;
    // The first Copies.size() managers are the copies, and the base, when given, is the last one.
    for (std::size_t i = 0; i < R.Copies.size(); ++i)
        copies.push_back(others[i].get());
    TDbFileMgr* base = R.Base.empty() ? nullptr : others.back().get();
    TMergeReport report;
    const auto merge = [&] {
        try {
            session.Box().Merge(copies, base, R.DryRun, report);
        } catch (const ETransferError&) {
            throw;
        } catch (const std::exception& e) {
            RaiseFileError(ecFileFault, R.Box, std::string("nothing was merged, the box is as it was: ") + e.what());
        }
    };
    // A dry run merges directly inside the read session. A real merge runs through session.Update,
    // so the whole merge is one change of the box.
    if (R.DryRun)
        merge();
    else
        session.Update(merge);
    return report;
}

} // namespace

TMergeReport MergeBoxFiles(const TMergeRequest& Request)
{
    try {
        return Merge(Request);
    } catch (const ECliInterrupted&) {
        throw;
    } catch (const ETransferError& e) {
        // Exit code 1 says "merged with conflicts"; a refused password is a failure like any other.
        if (e.Fault() == tfRejected)
            throw ECliError(ecFileFault, e.what());
        throw;
    }
}

void PrintMergeReport(std::ostream& Out, const TMergeRequest& Request, const TMergeReport& Report, bool Json)
{
    // With a single copy the COPY column is dropped, since every row would name the same file.
    const bool several = Request.Copies.size() > 1;
    if (Json) {
        TJson changes = TJson::array();
        for (const TMergeEvent& e : Report.Events) {
            TJson j;
            j["change"] = ChangeName(e.Change);
            j["copy"] = Request.Copies.at(e.Copy);
            j["path"] = e.Path;
            j["title"] = e.Title;
            // An empty user name is left out of the event's JSON rather than written as "".
            if (!e.User.empty())
                j["user"] = e.User;
            changes.push_back(std::move(j));
        }
        TJson doc;
        doc["box"] = Request.Box;
        doc["copies"] = Request.Copies;
        if (!Request.Base.empty())
            doc["base"] = Request.Base;
        doc["dry_run"] = Request.DryRun;
        doc["conflicts"] = Report.HasConflicts();
        doc["changes"] = std::move(changes);
        PrintJson(Out, doc);
    } else if (!Report.Events.empty()) {
        std::vector<std::string> header{"CHANGE", "PATH", "TITLE", "USER"};
        if (several)
            header.push_back("COPY");
        TTextTable table(header);
        for (const TMergeEvent& e : Report.Events) {
            std::vector<std::string> row{ChangeName(e.Change), Printable(e.Path), Printable(e.Title), Printable(e.User)};
            if (several)
                row.push_back(Printable(Request.Copies.at(e.Copy)));
            table.AddRow(std::move(row));
        }
        table.Print(Out);
    }
    // Kept changes and restored entries are counted together with conflicts. Example: two entries
    // added and one kept change read as 2 added, 0 changed, 0 deleted and 1 conflict.
    std::string summary = CountedText(Report.Count(mcAdded), "entry", "entries") + " added, " +
                          std::to_string(Report.Count(mcChanged)) + " changed, " +
                          std::to_string(Report.Count(mcDeleted)) + " deleted, " +
                          CountedText(Report.Count(mcConflict) + Report.Count(mcKeptChange) + Report.Count(mcRestored),
                                      "conflict", "conflicts");
    // The summary goes to stderr even with Json, so standard output holds only the JSON document.
    std::cerr << "zembrix-cli: " << (Request.DryRun ? "dry run, nothing written: " : "merged ")
              << CountedText(Request.Copies.size(), "copy", "copies") << " into " << Printable(Request.Box) << ": "
              << summary << '\n';
    if (Report.HasConflicts())
        std::cerr << "zembrix-cli: the conflicting versions are both in the box, the incoming one titled with "
                     "\"(冲突)\"; keep the right one and delete the other\n";
}

int MergeExitCode(const TMergeReport& Report)
{
    return Report.HasConflicts() ? 1 : ecSuccess;
}
