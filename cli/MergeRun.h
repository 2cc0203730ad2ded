// Merging copies of a box into it from the command line, for `merge` and the git merge driver:
// the files checked, the password asked once and tried on every copy (asked again only for one
// that refuses every password given so far), the copies only read, the merge done as one
// change, and its report for people or as JSON.
#pragma once

#include "boxdata/BoxMerge.h"

#include <iosfwd>
#include <string>
#include <vector>

struct TMergeRequest {
    std::string Box;
    std::vector<std::string> Copies;
    std::string Base; // the common ancestor; empty to merge two ways
    bool DryRun = false;
};

// Merges the request's copies into its box and answers the report; with DryRun nothing is
// written. Every failure raises ECliError with code 3 (a wrong password too, since 1 means
// conflicts here) and leaves the box as it was; a signal during the change raises
// ECliInterrupted after it.
TMergeReport MergeBoxFiles(const TMergeRequest& Request);

// The report: one line per change (what happened, folder path, title, user name, and the copy
// when there are several), texts escaped for the terminal; a summary goes to stderr. Json
// prints the same as one object (titles, paths and user names only: never a password or
// comment).
void PrintMergeReport(std::ostream& Out, const TMergeRequest& Request, const TMergeReport& Report, bool Json);

// 0 when merged without conflicts, 1 with conflicts. Answers.
int MergeExitCode(const TMergeReport& Report);
