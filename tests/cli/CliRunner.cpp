/*
 * Runs a program as a child process and collects what it prints, in one of two ways: RunProgram
 * connects its standard input, output and error to three pipes, and RunProgramOnTerminal connects
 * all three to one pseudo-terminal and answers prompts from a script. Both give up after kTimeout,
 * kill the child, and then reap it through WaitExit, which turns the wait status into a
 * shell-style exit code. RunCli and RunCliOnTerminal pass the built tool's path, ZEMBRIX_CLI, to
 * these two. GTerminalPid is set only while a terminal run is in progress. ReadFile, WriteFile and
 * Lines are byte-level file and text helpers for the tests.
 */
#include "CliRunner.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The child of the terminal run now in progress. It is set right after forkpty and reset to 0 once
// the child has been reaped, so an AtPrompt callback can find it through TerminalCliPid. One
// variable means one terminal run is tracked at a time.
pid_t GTerminalPid = 0;

// Every run ends within this time; a hung tool fails the test instead of the whole suite.
constexpr auto kTimeout = std::chrono::seconds(60);

// Builds execv's argument array: Program as argv[0], then every element of Args, then a null
// terminator. The pointers point into Storage's strings, so Storage must outlive the returned
// vector and must not be changed before exec.
std::vector<char*> Argv(const std::string& Program, const std::vector<std::string>& Args,
                        std::vector<std::string>& Storage)
{
    Storage.clear();
    Storage.push_back(Program);
    Storage.insert(Storage.end(), Args.begin(), Args.end());
    std::vector<char*> argv;
    for (std::string& s : Storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// Reaps Pid and retries when a signal interrupts wait4. A normal exit returns its status; a signal
// returns 128 plus its number, as shells report it, so a child killed by SIGKILL at the timeout
// gives 128 + 9 = 137. PeakKiB receives ru_maxrss, which Linux reports in kibibytes.
int WaitExit(pid_t Pid, long* PeakKiB = nullptr)
{
    int status = 0;
    struct rusage usage {};
    while (::wait4(Pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (PeakKiB != nullptr)
        *PeakKiB = usage.ru_maxrss;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

} // namespace

TCliResult RunCli(const std::vector<std::string>& Args, const std::string& Input, uint64_t AddressSpace)
{
    return RunProgram(ZEMBRIX_CLI, Args, Input, AddressSpace);
}

TCliResult RunProgram(const std::string& Program, const std::vector<std::string>& Args, const std::string& Input,
                      uint64_t AddressSpace)
{
    // Without this, writing input to a child that has already closed its standard input would kill
    // the test process; ignored, the write below fails with EPIPE instead.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the executed program. The dup2 copies onto
    // descriptors 0, 1 and 2 do not carry the flag, so only those survive exec.
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(Program, Args, storage);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // The limit is applied in the child before exec, so it caps only the tool, never the test
        // process; 0 leaves the inherited limit alone. If exec itself fails, the child exits with
        // 127.
        if (AddressSpace != 0) {
            const struct rlimit limit {AddressSpace, AddressSpace};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    TCliResult r;
    std::size_t written = 0;
    int inFd = in[1];
    // With no input, the child reads end of file at once, and inFd = -1 keeps the write end out of
    // poll.
    if (Input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    bool outOpen = true, errOpen = true;
    // Output and input are served in one poll loop. Writing all of Input first could deadlock: the
    // child would block on a full output pipe while the parent blocked on a full input pipe.
    while (outOpen || errOpen) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {inFd, POLLOUT, 0}};
        // Only the two output pipes are polled once input is finished. The one-second wait lets
        // the deadline be checked even when the child prints nothing.
        if (::poll(fds, inFd >= 0 ? 3 : 2, 1000) < 0 && errno != EINTR)
            break;
        char buf[65536];
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts as readable: the read then returns 0, which marks that stream closed
            // and ends the loop once both streams are closed.
            if (!(i == 0 ? outOpen : errOpen) || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0)
                (i == 0 ? r.Out : r.Err).append(buf, static_cast<std::size_t>(n));
            else
                (i == 0 ? outOpen : errOpen) = false;
        }
        // Input goes out in whatever pieces the pipe accepts. On a write error, for example EPIPE
        // once the child stopped reading, or after the last byte, the pipe is closed so the child
        // sees end of file.
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(inFd, Input.data() + written, Input.size() - written);
            if (n > 0)
                written += static_cast<std::size_t>(n);
            if (n < 0 || written == Input.size()) {
                ::close(inFd);
                inFd = -1;
            }
        }
    }
    if (inFd >= 0)
        ::close(inFd);
    ::close(out[0]);
    ::close(err[0]);
    r.Code = WaitExit(pid, &r.PeakKiB);
    return r;
}

TCliResult RunCliOnTerminal(const std::vector<std::string>& Args, const std::vector<TPtyExchange>& Script)
{
    return RunProgramOnTerminal(ZEMBRIX_CLI, Args, Script);
}

TCliResult RunProgramOnTerminal(const std::string& Program, const std::vector<std::string>& Args,
                                const std::vector<TPtyExchange>& Script)
{
    std::vector<std::string> storage;
    std::vector<char*> argv = Argv(Program, Args, storage);
    int master = -1;
    // forkpty gives the child a new session whose controlling terminal is the pseudo-terminal,
    // which is also its standard input, output and error. master is the parent's side, which sees
    // everything the tool prints, its prompts included.
    const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        throw std::runtime_error("forkpty failed");
    if (pid == 0) {
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    GTerminalPid = pid;
    TCliResult r;
    std::size_t step = 0;
    const auto deadline = std::chrono::steady_clock::now() + kTimeout;
    for (;;) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            break;
        }
        // A step fires when all output read so far ends with its Prompt. Steps are tried strictly
        // in order, and each one fires once because step then advances. The check comes before
        // poll, so a prompt that is already in Out is answered without waiting another 200 ms.
        if (step < Script.size() && r.Out.size() >= Script[step].Prompt.size() &&
            r.Out.compare(r.Out.size() - Script[step].Prompt.size(), std::string::npos, Script[step].Prompt) == 0) {
            if (Script[step].AtPrompt)
                Script[step].AtPrompt();
            const std::string& t = Script[step].Typed;
            if (::write(master, t.data(), t.size()) != static_cast<ssize_t>(t.size()))
                break;
            ++step;
        }
        pollfd fd{master, POLLIN, 0};
        if (::poll(&fd, 1, 200) < 0 && errno != EINTR)
            break;
        // Output that arrives after the last step has fired is still read until end of file, so
        // Out holds the tool's whole session.
        if (fd.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break; // EIO once the tool has ended and closed the terminal
            r.Out.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(master);
    r.Code = WaitExit(pid);
    GTerminalPid = 0;
    return r;
}

int TerminalCliPid()
{
    return GTerminalPid;
}

// Reads the whole file in binary mode. A file that cannot be opened yields an empty string rather
// than an error.
std::string ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& Path, const std::string& Data)
{
    std::ofstream(Path, std::ios::binary) << Data;
}

// getline drops each LF but not a CR, so terminal output split here keeps a trailing CR on each
// line; a final line with no LF is still returned.
std::vector<std::string> Lines(const std::string& Text)
{
    std::vector<std::string> out;
    std::istringstream in(Text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}
