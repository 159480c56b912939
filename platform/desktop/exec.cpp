// WinExec with a double fork: the intermediate child starts the program and exits at
// once, so we reap it straight away and the program is re-parented to init (or to the
// session's subreaper), leaving no zombie behind whatever it does later. A close-on-exec
// pipe tells us whether the exec happened: it closes with nothing on it but the
// program's pid when it did. The pid is followed through a pidfd, which names that
// process alone even after its pid has been given to another.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

constexpr UINT STARTED = 33;
constexpr UINT NO_START = 0;   // nothing to start, or no process could be made

struct StartReport {
    int stage;   // STAGE_FORK, STAGE_EXEC or STAGE_PID
    int error;   // errno; for STAGE_PID the program's pid
};
constexpr int STAGE_FORK = 1;
constexpr int STAGE_EXEC = 2;
constexpr int STAGE_PID = 3;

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

// Only async-signal-safe calls from here to the exec: the dialer has Qt's threads.
[[noreturn]] void Report(int pipe, int stage, int code) {
    StartReport report{stage, errno};
    ssize_t ignored = write(pipe, &report, sizeof report);
    (void)ignored;
    _exit(code);
}

[[noreturn]] void StartGrandchild(char* const argv[], int stdinFd, int reportPipe) {
    // A new session: a Ctrl-C or a hang-up of the dialer's terminal is the dialer's to
    // handle (it hangs up the call), not a signal to the programs that use the call.
    setsid();
    pid_t pid = fork();
    if (pid < 0) Report(reportPipe, STAGE_FORK, 1);
    if (pid > 0) {
        StartReport started{STAGE_PID, pid};
        ssize_t ignored = write(reportPipe, &started, sizeof started);
        (void)ignored;
        _exit(0);
    }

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
    Report(reportPipe, STAGE_EXEC, 127);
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
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);

    pid_t child = fork();
    if (child == 0) {
        close(reportPipe[0]);
        StartGrandchild(argv.data(), devNull, reportPipe[1]);
    }
    close(reportPipe[1]);
    if (devNull >= 0) close(devNull);
    if (child < 0) {
        close(reportPipe[0]);
        return NO_START;
    }
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {}

    // Reports of 8 bytes each, every one written whole: the pid from the intermediate
    // child, then, when the exec failed, why.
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
    if (failed != 0) return failed == STAGE_EXEC ? EXEC_NOT_FOUND : NO_START;
    if (program > 0) Follow(program, words->front());
    return STARTED;
}

}   // namespace

UINT WinExec(const char* commandLine, UINT /*show: the program places its own windows*/) {
    UINT result = StartDetached(commandLine);
    common::TraceExec(commandLine, result);
    return result;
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
