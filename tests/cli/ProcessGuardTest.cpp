// What a program holds stays in it: killed by a signal that dumps core, none of the three
// programs writes a core file, even where the user's limit allows one. A plain program under the
// same conditions shows that the machine would write one.
#include "CliFolderTest.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

struct TDumpCase {
    const char* Name;
    std::vector<std::string> Argv;
    std::string Input;  // written to standard input, which stays open
    std::string Ready;  // printed once the program holds its secret; empty: it waits in read(2)
};

class ProcessGuardTest : public TCliFolderTest {
protected:
    // Starts the program in the test's folder with core files allowed, feeds it, waits until it
    // is ready, sends SIGQUIT and answers how it ended.
    int KillWithQuit(const TDumpCase& Case)
    {
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            ::close(in[1]);
            ::close(out[0]);
            if (::chdir(FDir.c_str()) != 0)
                ::_exit(126);
            const rlimit any {RLIM_INFINITY, RLIM_INFINITY};
            ::setrlimit(RLIMIT_CORE, &any);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("ZEMBRIX_TEST_DRIVER", "stdin", 1);
            std::vector<char*> argv;
            for (const std::string& a : Case.Argv)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        EXPECT_EQ(::write(in[1], Case.Input.data(), Case.Input.size()), ssize_t(Case.Input.size()));
        const bool ready = Case.Ready.empty() ? WaitsInRead(pid) : Printed(out[0], Case.Ready);
        EXPECT_TRUE(ready) << Case.Name << " never got ready";
        ::kill(pid, SIGQUIT);
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
        ::close(in[1]);
        ::close(out[0]);
        return status;
    }

    bool CoreFileWritten() const
    {
        for (const auto& e : std::filesystem::directory_iterator(FDir))
            if (e.path().filename().string().rfind("core", 0) == 0)
                return true;
        return false;
    }

private:
    static bool Printed(int Fd, const std::string& Text)
    {
        std::string seen;
        pollfd p {Fd, POLLIN, 0};
        while (seen.find(Text) == std::string::npos && ::poll(&p, 1, 30000) == 1) {
            char buf[4096];
            const ssize_t n = ::read(Fd, buf, sizeof(buf));
            if (n <= 0)
                return false;
            seen.append(buf, std::size_t(n));
        }
        return seen.find(Text) != std::string::npos;
    }

    // The program sits in read(2) on its standard input (the system call it is in, from /proc).
    static bool WaitsInRead(pid_t Pid)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const std::string expected = std::to_string(SYS_read) + " 0x0 ";
        while (std::chrono::steady_clock::now() < until) {
            std::ifstream f("/proc/" + std::to_string(Pid) + "/syscall");
            std::string line;
            std::getline(f, line);
            if (line.rfind(expected, 0) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
};

TEST_F(ProcessGuardTest, NoProgramWritesACoreFile)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "reading another process's system call needs root";
    const int control = KillWithQuit({"cat", {"/bin/cat"}, "", ""});
    ASSERT_TRUE(WIFSIGNALED(control));
    if (!WCOREDUMP(control) || !CoreFileWritten())
        GTEST_SKIP() << "this machine writes no core files at all (see /proc/sys/kernel/core_pattern)";
    for (const auto& e : std::filesystem::directory_iterator(FDir))
        if (e.path().filename().string().rfind("core", 0) == 0)
            std::filesystem::remove(e.path());

    const std::string box = Path("box.zmb");
    {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int fd = ::open("/dev/null", O_RDWR);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            int in[2];
            if (::pipe(in) != 0 || ::write(in[1], "Zq7!coreTest#1\n", 15) != 15)
                ::_exit(126);
            ::close(in[1]);
            ::dup2(in[0], 0);
            ::execl(ZEMBRIX_CLI, ZEMBRIX_CLI, "create", box.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::filesystem::copy_file(ZMB_PROGRAM_PATH, Path("zembrix"));
    const std::vector<TDumpCase> cases = {
        {"zembrix-cli open", {ZEMBRIX_CLI, "open", box}, "Zq7!coreTest#1\ntree\n", "<网上信息>"},
        {"zembrix-cli-clip", {ZMB_CLIP_PATH, "20", "password", "web:1"}, "Zq7!coreTest#1", ""},
        {"zembrix", {Path("zembrix"), box}, "wrong\n", "message: "},
    };
    for (const TDumpCase& c : cases) {
        const int status = KillWithQuit(c);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGQUIT) << c.Name;
        EXPECT_FALSE(WCOREDUMP(status)) << c.Name;
        EXPECT_FALSE(CoreFileWritten()) << c.Name;
    }
}

} // namespace
