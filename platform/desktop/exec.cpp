// WinExec with a double fork: the intermediate child starts the program and exits at
// once, so we reap it straight away and the program is re-parented to init (or to the
// session's subreaper), leaving no zombie behind whatever it does later. A close-on-exec
// pipe tells us whether the exec happened: it closes unread when it did.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/common/exec_words.h"
#include "platform/common/trace_log.h"
#include "platform/exec.h"

namespace {

constexpr UINT STARTED = 33;
constexpr UINT NOT_FOUND = 2;   // the program could not be found or executed
constexpr UINT NO_START = 0;    // nothing to start, or no process could be made

struct StartReport {
    int stage;   // STAGE_FORK or STAGE_EXEC
    int error;
};
constexpr int STAGE_FORK = 1;
constexpr int STAGE_EXEC = 2;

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
    if (pid > 0) _exit(0);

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

    StartReport report{};
    ssize_t got;
    while ((got = read(reportPipe[0], &report, sizeof report)) < 0 && errno == EINTR) {}
    close(reportPipe[0]);
    if (got != static_cast<ssize_t>(sizeof report)) return STARTED;
    return report.stage == STAGE_EXEC ? NOT_FOUND : NO_START;
}

}   // namespace

UINT WinExec(const char* commandLine, UINT /*show: the program places its own windows*/) {
    UINT result = StartDetached(commandLine);
    common::TraceExec(commandLine, result);
    return result;
}
