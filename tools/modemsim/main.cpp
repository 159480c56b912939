// velmora-modemsim: the modem engine of hayes.h on a pseudo-terminal.
//
//   velmora-modemsim --config FILE [--com N | --link PATH] [--log FILE]
//
// The dialer opens the pseudo-terminal's slave as its serial port. The simulator keeps a
// slave descriptor of its own open for its whole run: without it the master would see a
// hang-up each time the dialer closes the port (it does so before it starts follow-on
// programs, and opens it again to hang up), and the line would go dead.
//
// --com N makes the dialer's own link for COMN (platform/common/com_names.h: in
// $XDG_CONFIG_HOME/velmora/dosdevices, or ~/.config/...) a symlink to the slave, --link PATH makes PATH one; an existing symlink is
// replaced, anything else is left alone and the simulator does not start. The symlink is
// removed at the end, if it still points to this run's slave.
//
// When ready, the slave's path is printed on stdout as one line. SIGTERM, SIGINT and
// SIGHUP end the run cleanly.
//
// The log (--log) has one line per event, flushed at once:
//   RX <ms> <bytes>   bytes read from the dialer, one line per read
//   TX <ms> <bytes>   bytes written to the dialer, one line per write
//   EV <ms> <text>    what the modem did: dial, online, escape, hang up, host steps
// <ms> counts from the start on a monotonic clock. Bytes are written as they are when
// printable, otherwise as \r, \n, or \xNN; a backslash as \\.
//
// A file by ZMODEM. With [Host] SendFile set, the host runs "sz FILE" once the welcome
// has gone out: what sz writes goes to the dialer's side, what comes from there goes to
// sz as well as to the modem (which still sees "+++" and a hang-up), until sz ends or the
// call does. The log says "sz FILE" and "sz ended: status N".
//
// Modem lines. With VELMORA_LINEDOUBLE naming a file (tools/modemsim/lines.h), the
// simulator creates it for its slave, and a program that has the tests' line double
// preloaded sees modem lines on the line: the simulator drives DCD (as &C gives it), DSR
// (always on) and CTS, never RI, and it follows the program's DTR as &D says (&D2 by
// default: DTR low hangs up with NO CARRIER). SIGUSR1 holds CTS low, SIGUSR2 lets it go
// again, so that a test can stall the program's output. The log's events then also say
// "dtr high", "dtr low", "rts high", "rts low", "dcd on", "dcd off", "cts on", "cts off".

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/common/com_names.h"
#include "platform/common/printable.h"
#include "platform/common/trace_log.h"
#include "tools/modemsim/hayes.h"
#include "tools/modemsim/lines.h"

namespace {

volatile sig_atomic_t g_stopSignal = 0;

volatile sig_atomic_t g_holdCts = 0;

void OnStopSignal(int signo) { g_stopSignal = signo; }
void OnCtsSignal(int signo) { g_holdCts = signo == SIGUSR1; }

struct Options {
    std::string config;
    std::string link;
    std::string log;
    int com = 0;
};

const char USAGE[] = "usage: velmora-modemsim --config FILE [--com N | --link PATH] [--log FILE]\n";

bool ParseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (arg == "--config") {
            o.config = value;
        } else if (arg == "--link") {
            o.link = value;
        } else if (arg == "--log") {
            o.log = value;
        } else if (arg == "--com") {
            char* end = nullptr;
            const long n = std::strtol(value, &end, 10);
            if (*value == '\0' || *end != '\0' || n < 1 || n > 255) return false;
            o.com = static_cast<int>(n);
        } else {
            return false;
        }
    }
    return !o.config.empty() && !(o.com != 0 && !o.link.empty());
}

// Points linkPath at target, replacing a symlink already there (atomically, by rename)
// but never a file of any other kind.
bool MakeLink(const std::string& target, const std::string& linkPath, std::string& error) {
    const std::filesystem::path parent = std::filesystem::path(linkPath).parent_path();
    std::error_code ec;
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    if (ec) {
        error = parent.string() + ": " + ec.message();
        return false;
    }
    struct stat st {};
    if (lstat(linkPath.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        error = linkPath + ": exists and is not a symlink; left alone";
        return false;
    }
    const std::string temp = linkPath + ".modemsim-" + std::to_string(getpid());
    unlink(temp.c_str());
    if (symlink(target.c_str(), temp.c_str()) != 0) {
        error = temp + ": " + std::strerror(errno);
        return false;
    }
    if (rename(temp.c_str(), linkPath.c_str()) != 0) {
        error = linkPath + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return false;
    }
    return true;
}

void RemoveLinkIfOurs(const std::string& linkPath, const std::string& target) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink(linkPath.c_str(), buffer, sizeof buffer - 1);
    if (n < 0) return;
    if (std::string_view(buffer, static_cast<size_t>(n)) == target) unlink(linkPath.c_str());
}

int64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class Log {
public:
    bool Open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "w");
        return file_ != nullptr;
    }
    ~Log() {
        if (file_ != nullptr) std::fclose(file_);
    }

    void Bytes(const char* tag, int64_t ms, std::string_view bytes) {
        if (file_ == nullptr) return;
        Line(tag, ms, common::EscapeBytes(bytes));
    }

    void Line(const char* tag, int64_t ms, std::string_view text) {
        if (file_ == nullptr) return;
        const std::string shown = common::Printable(text);
        std::fprintf(file_, "%s %lld %s\n", tag, static_cast<long long>(ms), shown.c_str());
        std::fflush(file_);
    }

private:
    std::FILE* file_ = nullptr;
};

// The simulator's side of the modem lines, when a line double is asked for.
class ModemLines {
public:
    // False (with error) when the file or its FIFO cannot be made.
    bool Open(const char* path, int slave, std::string& error) {
        struct stat st {};
        if (fstat(slave, &st) != 0) {
            error = std::string("slave: ") + std::strerror(errno);
            return false;
        }
        shared_ = modemlines::Map(path, true, st.st_rdev);
        if (shared_ == nullptr) {
            error = std::string(path) + ": " + std::strerror(errno);
            return false;
        }
        nudgePath_ = modemlines::NudgePath(path);
        unlink(nudgePath_.c_str());
        if (mkfifo(nudgePath_.c_str(), 0600) != 0 ||
            (nudge_ = open(nudgePath_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) < 0) {
            error = nudgePath_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    ~ModemLines() {
        if (nudge_ >= 0) close(nudge_);
        if (!nudgePath_.empty()) unlink(nudgePath_.c_str());
        if (shared_ != nullptr) munmap(shared_, sizeof *shared_);
    }

    int NudgeFd() const { return nudge_; }

    // Takes the program's DTR to the engine and its RTS to the log.
    void TakeDte(modemsim::Engine& engine, int64_t nowMs, Log& log) {
        if (shared_ == nullptr) return;
        char drained[64];
        while (read(nudge_, drained, sizeof drained) > 0) {}
        const uint32_t dte = shared_->dte.load();
        const uint32_t dteChanged = dte ^ dte_;
        dte_ = dte;
        if (dteChanged & TIOCM_DTR) engine.DtrChanged(nowMs, (dte & TIOCM_DTR) != 0);
        if (dteChanged & TIOCM_RTS) log.Line("EV", nowMs, dte & TIOCM_RTS ? "rts high" : "rts low");
    }

    // Sets DCD, DSR and CTS from the engine and the CTS hold.
    void PutDce(const modemsim::Engine& engine, int64_t nowMs, Log& log) {
        if (shared_ == nullptr) return;
        const uint32_t dce =
            (engine.Carrier() ? TIOCM_CAR : 0) | TIOCM_DSR | (g_holdCts ? 0 : TIOCM_CTS);
        const uint32_t dceChanged = dce ^ dce_;
        if (dceChanged & TIOCM_CAR) log.Line("EV", nowMs, dce & TIOCM_CAR ? "dcd on" : "dcd off");
        if (dceChanged & TIOCM_CTS) log.Line("EV", nowMs, dce & TIOCM_CTS ? "cts on" : "cts off");
        dce_ = dce;
        modemlines::SetDce(*shared_, dce);
    }

private:
    modemlines::Shared* shared_ = nullptr;
    std::string nudgePath_;
    int nudge_ = -1;
    uint32_t dte_ = 0;
    uint32_t dce_ = TIOCM_DSR | TIOCM_CTS;   // logged as changes from a line that is up
};

// The host's sz, on two pipes: its standard input takes what the dialer's side sends,
// its output is read without blocking.
class Sender {
public:
    ~Sender() { Stop(); }

    bool Running() const { return pid_ > 0; }
    int OutputFd() const { return fromSz_; }

    bool Start(const std::string& file, std::string& error) {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            return false;
        }
        if (pipe2(out, O_CLOEXEC) != 0) {
            error = std::string("pipe: ") + std::strerror(errno);
            close(in[0]);
            close(in[1]);
            return false;
        }
        pid_ = fork();
        if (pid_ == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            if (quiet >= 0) dup2(quiet, STDERR_FILENO);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execlp("sz", "sz", "--", file.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        if (pid_ < 0) {
            error = std::string("fork: ") + std::strerror(errno);
            close(in[1]);
            close(out[0]);
            return false;
        }
        toSz_ = in[1];
        fromSz_ = out[0];
        fcntl(fromSz_, F_SETFL, fcntl(fromSz_, F_GETFL) | O_NONBLOCK);
        return true;
    }

    // What the dialer's side sent. sz reads its acknowledgements as they come, so a
    // blocking write does not wait long.
    void Take(std::string_view bytes) {
        while (toSz_ >= 0 && !bytes.empty()) {
            const ssize_t n = write(toSz_, bytes.data(), bytes.size());
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {   // sz has gone: its end is read from its output
                close(toSz_);
                toSz_ = -1;
                return;
            }
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    // Appends what sz has written; false once it has ended (status set).
    bool Read(std::string& into, int& status) {
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fromSz_, buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return true;
            status = Stop();
            return false;
        }
    }

    // Ends sz (when still running) and returns its status.
    int Stop() {
        if (toSz_ >= 0) close(toSz_);
        if (fromSz_ >= 0) close(fromSz_);
        toSz_ = fromSz_ = -1;
        if (pid_ <= 0) return 0;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t pid_ = -1;
    int toSz_ = -1;
    int fromSz_ = -1;
};

int Fail(const std::string& what) {
    std::fprintf(stderr, "velmora-modemsim: %s\n", common::Printable(what).c_str());
    return 1;
}

}   // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(USAGE, stderr);
        return 2;
    }

    modemsim::Config config;
    std::string error;
    if (!modemsim::LoadConfig(options.config.c_str(), config, error)) return Fail(error);

    Log log;
    if (!options.log.empty() && !log.Open(options.log))
        return Fail(options.log + ": " + std::strerror(errno));

    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return Fail(std::string("pseudo-terminal: ") + std::strerror(errno));
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    const char* slaveName = ptsname(master);
    if (slaveName == nullptr) return Fail(std::string("ptsname: ") + std::strerror(errno));
    const std::string slavePath = slaveName;

    const int slave = open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) return Fail(slavePath + ": " + std::strerror(errno));
    // Raw from the start, so that the line discipline neither echoes nor translates what
    // passes before the dialer sets its own mode.
    termios tio{};
    if (tcgetattr(slave, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(slave, TCSANOW, &tio);
    }

    ModemLines lines;
    if (const char* linesPath = std::getenv(modemlines::ENVIRONMENT);
        linesPath != nullptr && *linesPath != '\0' && !lines.Open(linesPath, slave, error))
        return Fail(error);

    std::string linkPath = options.link;
    if (options.com != 0) {
        linkPath = common::ComLinkPath(static_cast<unsigned>(options.com));
        if (linkPath.empty())
            return Fail(
                "--com needs XDG_CONFIG_HOME or HOME set to an absolute path, as the dialer does");
    }
    if (!linkPath.empty() && !MakeLink(slavePath, linkPath, error)) return Fail(error);

    // The stop signals are blocked except inside ppoll, so none can slip in between the
    // check of the flag and the wait.
    sigset_t stopSignals, waitMask;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    sigaddset(&stopSignals, SIGUSR1);
    sigaddset(&stopSignals, SIGUSR2);
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    action.sa_handler = OnCtsSignal;
    sigaction(SIGUSR1, &action, nullptr);
    sigaction(SIGUSR2, &action, nullptr);
    // The log past a file-size limit (ulimit -f) loses its lines, not the modem.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);

    const int64_t startNs = MonotonicNs();
    auto sinceStartNs = [startNs] { return MonotonicNs() - startNs; };
    auto now = [&sinceStartNs] { return sinceStartNs() / 1000000; };
    const std::string sendFile = config.sendFile;
    const size_t hostSteps = config.steps.size();
    modemsim::Engine engine(std::move(config));
    std::string pending;   // taken from the engine, not yet accepted by the master
    Sender sender;
    bool sent = false;   // sz has run on this call

    log.Line("EV", 0, "ready " + slavePath);
    std::printf("%s\n", slavePath.c_str());
    std::fflush(stdout);

    int status = 0;
    while (g_stopSignal == 0) {
        const int64_t t = now();
        lines.TakeDte(engine, t, log);
        pending += engine.TakeOutput(t);
        for (const modemsim::Event& e : engine.TakeEvents()) log.Line("EV", e.ms, e.text);
        lines.PutDce(engine, t, log);
        while (!pending.empty()) {
            const ssize_t n = write(master, pending.data(), pending.size());
            if (n <= 0) break;   // full: POLLOUT says when there is room
            log.Bytes("TX", now(), std::string_view(pending).substr(0, static_cast<size_t>(n)));
            pending.erase(0, static_cast<size_t>(n));
        }
        if (!engine.OffHook()) {
            if (sender.Running())
                log.Line("EV", t, "sz ended: status " + std::to_string(sender.Stop()));
            sent = false;
        } else if (!sendFile.empty() && !sent && pending.empty() &&
                   engine.GetMode() == modemsim::Mode::Online && engine.HostStep() >= hostSteps &&
                   engine.NextEventMs() == modemsim::NEVER) {
            // The welcome is out: the file follows.
            sent = true;
            if (sender.Start(sendFile, error))
                log.Line("EV", t, "sz " + sendFile);
            else
                log.Line("EV", t, "sz: " + error);
        }

        const int64_t next = engine.NextEventMs();
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (next != modemsim::NEVER) {
            // Measured in nanoseconds, so that the wait does not end a fraction of a
            // millisecond early and spin until the event is due.
            const int64_t waitNs = std::max<int64_t>(0, next * 1000000 - sinceStartNs());
            timeout.tv_sec = static_cast<time_t>(waitNs / 1000000000);
            timeout.tv_nsec = static_cast<long>(waitNs % 1000000000);
            timeoutPtr = &timeout;
        }
        // sz's output is taken only while the master has room for what is pending.
        pollfd pfds[3] = {{master, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0},
                          {lines.NudgeFd(), POLLIN, 0},
                          {pending.empty() ? sender.OutputFd() : -1, POLLIN, 0}};
        const int ready = ppoll(pfds, 3, timeoutPtr, &waitMask);
        if (ready < 0) {
            if (errno == EINTR) continue;
            status = Fail(std::string("poll: ") + std::strerror(errno));
            break;
        }
        if (pfds[2].revents != 0) {
            int szStatus = 0;
            if (!sender.Read(pending, szStatus))
                log.Line("EV", now(), "sz ended: status " + std::to_string(szStatus));
        }
        const pollfd& pfd = pfds[0];
        if (ready == 0 || (pfd.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;

        char buffer[4096];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) {
            const int64_t rx = now();
            const std::string_view bytes(buffer, static_cast<size_t>(n));
            log.Bytes("RX", rx, bytes);
            engine.Receive(rx, bytes);
            if (sender.Running()) sender.Take(bytes);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // With our own slave descriptor open this should not happen; if it does,
            // wait a little rather than spin on a dead master.
            log.Line("EV", now(), std::string("read: ") + std::strerror(errno));
            const timespec pause{0, 100 * 1000000L};
            nanosleep(&pause, nullptr);
        }
    }

    if (g_stopSignal != 0) log.Line("EV", now(), "stop: " + std::string(strsignal(g_stopSignal)));
    if (!linkPath.empty()) RemoveLinkIfOurs(linkPath, slavePath);
    close(slave);
    close(master);
    return status;
}
