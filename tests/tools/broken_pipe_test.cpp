// The dialer, the probe and the checker with standard output and error (and the dialer's
// trace) a pipe whose reader has gone, as under a launcher that has quit or "| head": the failed writes are
// dropped and the program ends as it would otherwise. Before, the first reason line or
// trace line ended the process with SIGPIPE.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Runs the program with standard output and error the write end of a pipe whose read end
// is closed,
// SIGPIPE at its default, no display; its wait status.
int StatusWithBrokenOutput(const std::vector<std::string>& command,
                           const std::vector<std::string>& environment) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return -1;
    ::close(pipeEnds[0]);
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::dup2(pipeEnds[1], STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELMORA_TRACE"})
            ::unsetenv(name);
        for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    int status = -1;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return status;
}

TEST(BrokenPipe, ReasonsAndTraceLinesThatCannotBeWrittenAreDropped) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
        std::vector<std::string> environment;
    };
    const Case cases[] = {
        {"dialer without a display, the reason and the trace on the pipe",
         {DIALER_TOOL, "session.ini"},
         {"VELMORA_TRACE=/proc/self/fd/2"}},
        {"probe on a device that is not there", {PROBE_TOOL, "/nonexistent/ttyUSB9"}, {}},
        {"checker on a session file that is not there, its finding on the pipe",
         {CHECK_TOOL, "/nonexistent/session.ini"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int status = StatusWithBrokenOutput(c.command, c.environment);
        EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1);
    }
}

}   // namespace
