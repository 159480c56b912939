// The dialer, the probe and the checker with standard output and error (and the dialer's
// trace) a pipe whose reader has gone, as under a launcher that has quit or "| head", or a
// file at the file-size limit (ulimit -f): the failed writes are dropped and the program
// ends as it would otherwise. Before, the first reason line or trace line ended the
// process with SIGPIPE, or with SIGXFSZ.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

enum class Output { BrokenPipe, FileAtSizeLimit };

// Runs the program with standard output and error the write end of a pipe whose read end
// is closed, or a file that may not grow; SIGPIPE and SIGXFSZ at their default, no
// display; its wait status.
int StatusWithFailingOutput(Output output, const std::vector<std::string>& command,
                            const std::vector<std::string>& environment) {
    int outFd = -1;
    if (output == Output::BrokenPipe) {
        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0) return -1;
        ::close(pipeEnds[0]);
        outFd = pipeEnds[1];
    } else {
        FILE* file = ::tmpfile();
        if (file == nullptr) return -1;
        outFd = ::dup(::fileno(file));
        ::fclose(file);
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outFd, STDOUT_FILENO);
        ::dup2(outFd, STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);
        ::signal(SIGXFSZ, SIG_DFL);
        if (output == Output::FileAtSizeLimit) {
            struct rlimit none {};
            ::setrlimit(RLIMIT_FSIZE, &none);
        }
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "VELMORA_TRACE"})
            ::unsetenv(name);
        for (const std::string& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
        std::vector<char*> argv;
        for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(outFd);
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
        {"dialer without a display, the reason and the trace on the output",
         {DIALER_TOOL, "session.ini"},
         {"VELMORA_TRACE=/proc/self/fd/2"}},
        {"probe on a device that is not there", {PROBE_TOOL, "/nonexistent/ttyUSB9"}, {}},
        {"checker on a session file that is not there, its finding on the output",
         {CHECK_TOOL, "/nonexistent/session.ini"},
         {}},
    };
    for (Output output : {Output::BrokenPipe, Output::FileAtSizeLimit}) {
        SCOPED_TRACE(output == Output::BrokenPipe ? "a broken pipe" : "a file at the size limit");
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const int status = StatusWithFailingOutput(output, c.command, c.environment);
            EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 1);
        }
    }
}

}   // namespace
