// WinExec with a double fork: the intermediate child, the watcher, starts the program and
// tells us its pid and whether its exec happened (a close-on-exec pipe of its own closes
// with nothing on it when it did), then closes our report pipe, so that WinExec returns
// as soon as the exec is known. The watcher then waits at most EXEC_WATCH_MS for the
// program to end, tells a failure on a second pipe and exits; the program, if it still
// runs, is re-parented to init (or to the session's subreaper), leaving no zombie behind
// whatever it does later. We reap the watcher when its pipe closes, from the window's
// event loop, never waiting for it in WinExec. The pid is followed through a pidfd,
// which names that process alone even after its pid has been given to another.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "platform/common/exec_words.h"
#include "platform/common/trace_log.h"
#include "platform/exec.h"
#include "platform/windows.h"

namespace {

constexpr UINT NO_START = 0;   // nothing to start, or no process could be made

struct StartReport {
    int stage;   // STAGE_FORK, STAGE_EXEC or STAGE_PID
    int error;   // errno; for STAGE_PID the program's pid
};
constexpr int STAGE_FORK = 1;
constexpr int STAGE_EXEC = 2;
constexpr int STAGE_PID = 3;
constexpr int STAGE_ENDED = 4;   // error: the program's wait status

constexpr UINT STARTED = 33;
ProgramFailedProc g_failed = nullptr;
int16_t g_calls = 0;   // WinExec calls since WatchStartedPrograms

// A started program: a pidfd, readable once the process has ended, and its name.
struct Started {
    int pidfd;
    pid_t pid;
    std::string name;
};
std::vector<Started>& StartedPrograms() {
    static std::vector<Started> list;
    return list;
}

bool HasEnded(const Started& program) {
    pollfd p{program.pidfd, POLLIN, 0};
    return poll(&p, 1, 0) != 0;
}

void Follow(pid_t pid, const std::string& path) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    // Gone already, or a kernel without pidfds: nothing to follow.
    if (pidfd < 0) return;
    fcntl(pidfd, F_SETFD, FD_CLOEXEC);
    StartedPrograms().push_back(Started{pidfd, pid, path.substr(path.rfind('/') + 1)});
}

void WriteReport(int pipe, int stage, int value) {
    StartReport report{stage, value};
    ssize_t ignored = write(pipe, &report, sizeof report);
    (void)ignored;
}

// Only async-signal-safe calls from here to the exec: the dialer has Qt's threads.
[[noreturn]] void Report(int pipe, int stage, int code) {
    WriteReport(pipe, stage, errno);
    _exit(code);
}

[[noreturn]] void StartProgram(char* const argv[], int stdinFd, int execPipe) {
    // Blocked or ignored signals survive exec; the program starts with neither.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &standard, nullptr);

    // The dialer's terminal input is not the program's to take; its output is shared,
    // so that what the program has to say still reaches the user.
    if (stdinFd >= 0) dup2(stdinFd, STDIN_FILENO);
    // The serial port and every other descriptor are the dialer's own.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execvp(argv[0], argv);
    Report(execPipe, STAGE_EXEC, 127);
}

// A program that is still there when the watch is over is no longer ours to watch.
void WatchProgram(pid_t program, int endPipe) {
    int pidfd = static_cast<int>(syscall(SYS_pidfd_open, program, 0));
    if (pidfd < 0) return;
    pollfd p{pidfd, POLLIN, 0};
    int ready;
    while ((ready = poll(&p, 1, EXEC_WATCH_MS)) < 0 && errno == EINTR) {}
    if (ready <= 0) return;
    int status = 0;
    while (waitpid(program, &status, 0) < 0)
        if (errno != EINTR) return;
    if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0)) WriteReport(endPipe, STAGE_ENDED, status);
}

// watch: whether to wait for an early end (endPipe then has a reader that follows it).
[[noreturn]] void StartWatcher(char* const argv[], int stdinFd, int reportPipe, int endPipe,
                               bool watch) {
    // A new session: a Ctrl-C or a hang-up of the dialer's terminal is the dialer's to
    // handle (it hangs up the call), not a signal to the programs that use the call.
    setsid();
    int execPipe[2];
    if (pipe2(execPipe, O_CLOEXEC) != 0) Report(reportPipe, STAGE_FORK, 1);
    pid_t pid = fork();
    if (pid < 0) Report(reportPipe, STAGE_FORK, 1);
    if (pid == 0) {
        close(execPipe[0]);
        StartProgram(argv, stdinFd, execPipe[1]);
    }
    close(execPipe[1]);
    WriteReport(reportPipe, STAGE_PID, pid);
    StartReport report{};
    ssize_t got;
    while ((got = read(execPipe[0], &report, sizeof report)) < 0 && errno == EINTR) {}
    const bool execFailed = got == static_cast<ssize_t>(sizeof report);
    if (execFailed) WriteReport(reportPipe, report.stage, report.error);
    close(reportPipe);   // WinExec returns now
    if (execFailed) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {}
    } else if (watch) {
        WatchProgram(pid, endPipe);
    }
    _exit(0);
}

std::string HowItEnded(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = sigabbrev_np(sig);
        return "was ended by signal " + std::to_string(sig) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
    }
    return "ended with wait status " + std::to_string(status);
}

// Reads the watcher's pipe from the window's event loop: a failure is told, and the
// pipe's end (the watcher's exit) reaps the watcher.
void FollowWatcher(pid_t watcher, int endPipe, int16_t call) {
    // The application owns it: a dialer that ends before the watch does takes it along.
    auto* notifier =
        new QSocketNotifier(endPipe, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [=] {
        StartReport report{};
        ssize_t got = read(endPipe, &report, sizeof report);
        if (got < 0 && errno == EINTR) return;
        if (got == static_cast<ssize_t>(sizeof report)) {
            if (report.stage == STAGE_ENDED && g_failed != nullptr)
                g_failed(call, HowItEnded(report.error).c_str());
            return;
        }
        notifier->setEnabled(false);
        close(endPipe);
        while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {}
        notifier->deleteLater();
    });
}

UINT StartDetached(const char* commandLine) {
    if (!commandLine) return NO_START;
    std::optional<std::vector<std::string>> words = common::SplitCommandWords(commandLine);
    if (!words || words->empty()) return NO_START;
    std::vector<char*> argv;
    for (std::string& w : *words) argv.push_back(w.data());
    argv.push_back(nullptr);

    int reportPipe[2];
    if (pipe2(reportPipe, O_CLOEXEC) != 0) return NO_START;
    int endPipe[2];
    if (pipe2(endPipe, O_CLOEXEC) != 0) {
        close(reportPipe[0]);
        close(reportPipe[1]);
        return NO_START;
    }
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

    // Without an event loop to follow the watch (a program of no window), nothing is
    // watched: the watcher exits as soon as the exec is known.
    const bool watch = g_failed != nullptr && QCoreApplication::instance() != nullptr;
    pid_t watcher = fork();
    if (watcher == 0) {
        close(reportPipe[0]);
        close(endPipe[0]);
        StartWatcher(argv.data(), devNull, reportPipe[1], endPipe[1], watch);
    }
    close(reportPipe[1]);
    close(endPipe[1]);
    if (devNull >= 0) close(devNull);
    if (watcher < 0) {
        close(reportPipe[0]);
        close(endPipe[0]);
        return NO_START;
    }

    // Reports of 8 bytes each, every one written whole: the program's pid, then, when its
    // exec failed, why; the pipe closes once the exec is known.
    pid_t program = 0;
    int failed = 0;
    for (;;) {
        StartReport report{};
        ssize_t got = read(reportPipe[0], &report, sizeof report);
        if (got < 0 && errno == EINTR) continue;
        if (got != static_cast<ssize_t>(sizeof report)) break;
        if (report.stage == STAGE_PID)
            program = report.error;
        else
            failed = report.stage;
    }
    close(reportPipe[0]);
    if (failed != 0 || program <= 0) {
        close(endPipe[0]);
        while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {}
        return failed == STAGE_EXEC ? EXEC_NOT_FOUND : NO_START;
    }
    Follow(program, words->front());
    if (watch) {
        FollowWatcher(watcher, endPipe[0], g_calls);
    } else {
        close(endPipe[0]);
        while (waitpid(watcher, nullptr, 0) < 0 && errno == EINTR) {}
    }
    return STARTED;
}

}   // namespace

UINT WinExec(const char* commandLine, UINT /*show: the program places its own windows*/) {
    if (g_calls < INT16_MAX) ++g_calls;
    UINT result = StartDetached(commandLine);
    common::TraceExec(commandLine, result);
    return result;
}

void WatchStartedPrograms(ProgramFailedProc failed) {
    g_failed = failed;
    g_calls = 0;
}

int16_t GetRunningPrograms(char* buffer, int16_t size) {
    std::vector<Started>& list = StartedPrograms();
    std::erase_if(list, [](const Started& program) {
        if (!HasEnded(program)) return false;
        close(program.pidfd);
        return true;
    });
    std::string first;
    if (!list.empty())
        first = list.front().name + " (pid " + std::to_string(list.front().pid) + ")";
    wsprintf(buffer, size, "%s", first.c_str());
    return static_cast<int16_t>(std::min<size_t>(list.size(), INT16_MAX));
}
