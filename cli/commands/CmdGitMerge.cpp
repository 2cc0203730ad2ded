// git-merge ANCESTOR CURRENT OTHER: the merge driver git runs for a box (%O %A %B).
#include "cli/CliError.h"
#include "cli/CommandTable.h"
#include "cli/MergeRun.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TGitMergeOptions {
    std::string Ancestor;
    std::string Current;
    std::string Other;
};

// Git gives a driver no standard input, so the password comes from the terminal: it takes the
// place of standard input, and the usual prompt without echo reads it.
void ReadFromTerminal()
{
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (fd < 0)
        RaiseFileError(ecFileFault, "/dev/tty", std::string("no terminal to ask the password on: ") + std::strerror(errno));
    if (::dup2(fd, STDIN_FILENO) < 0)
        RaiseFileError(ecFileFault, "/dev/tty", std::string("cannot read from the terminal: ") + std::strerror(errno));
    ::close(fd);
}

bool EmptyFile(const std::string& File)
{
    struct stat st {};
    return ::stat(File.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0;
}

int RunGitMerge(const TGitMergeOptions& O)
{
    ReadFromTerminal();
    // Without a common ancestor (the box added on both branches) git hands an empty file.
    const TMergeRequest request{O.Current, {O.Other}, EmptyFile(O.Ancestor) ? std::string() : O.Ancestor, false};
    const TMergeReport report = MergeBoxFiles(request);
    PrintMergeReport(std::cerr, request, report, false); // git's own output stays readable
    return MergeExitCode(report);
}

} // namespace

void AddGitMergeCommand(CLI::App& App, TCommandTable& Table)
{
    auto o = std::make_shared<TGitMergeOptions>();
    CLI::App* c = App.add_subcommand("git-merge", "Merge driver for git: merge OTHER into CURRENT three ways");
    c->add_option("ANCESTOR", o->Ancestor, "The common ancestor (git's %O)")->required();
    c->add_option("CURRENT", o->Current, "This branch's box, which takes the result (git's %A)")->required();
    c->add_option("OTHER", o->Other, "The other branch's box (git's %B)")->required();
    c->footer("The password is read from the terminal (/dev/tty), never from standard input. Set it up with\n"
              "  .gitattributes:  *.zmb merge=zembrix\n"
              "  git config merge.zembrix.name \"Zembrix password box\"\n"
              "  git config merge.zembrix.driver \"zembrix-cli git-merge %O %A %B\"\n"
              "Exit 0: merged; 1: merged with conflicts (both versions kept in the box, the other branch's titled "
              "\"(冲突)\"); 3: failed, CURRENT unchanged.");
    Table.Add(c, [o] { return RunGitMerge(*o); }, &o->Current);
}
