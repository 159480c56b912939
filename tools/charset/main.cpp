// velmora-charset: runs a terminal program with what it shows turned from the host's
// character set into UTF-8.
//
//   velmora-charset CHARSET PROGRAM [ARGUMENT...]
//
// The program runs in a pseudo-terminal of the filter's own, as under luit: its output
// comes through the filter, converted (host_charset.h), and the keys of the terminal
// the filter runs in go to it byte for byte, as they are typed, so the host gets them
// as they were. The filter's own terminal is raw meanwhile, and is given back its modes
// at the end. The program's terminal takes the program's own modes: a line end that
// picocom prints before it makes its terminal raw gets its carriage return there, at
// the moment it is written; a plain pipe under the program would bring it after the
// mode had changed, and the lines would run down the screen as a staircase.
//
// A file transfer through picocom is not touched: picocom gives sz or rz the port as
// their standard input and output, so the ZMODEM bytes never pass here; only their
// progress, on their standard error, does. luit would also convert the keys, and knows
// no CP437 locale; iconv in a pipe holds its input back until it ends.
//
// Standard input that is no terminal is passed on to a raw pseudo-terminal. The status
// is the program's, or 128 and the signal that ended it.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/write_all.h"
#include "tools/charset/host_charset.h"

namespace {

const char USAGE[] =
    "usage: velmora-charset CHARSET PROGRAM [ARGUMENT...]\n"
    "  runs PROGRAM in a terminal of its own, with what it shows turned from CHARSET\n"
    "  (CP437, ISO-8859-1 or UTF-8) into UTF-8; the keys reach it as they are typed\n";

// Keys held for the program, at most, before the filter stops reading more.
constexpr size_t MAX_HELD_KEYS = 64 * 1024;

volatile sig_atomic_t g_resized = 0;
volatile sig_atomic_t g_stop = 0;

void OnResize(int) { g_resized = 1; }
void OnStop(int signo) { g_stop = signo; }

int StatusOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}   // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (argc < 3) {
        std::fputs(USAGE, stderr);
        return 2;
    }
    const std::optional<charset::HostCharset> from = charset::HostCharsetNamed(argv[1]);
    if (!from) {
        std::fprintf(stderr, "velmora-charset: %s: not a character set known here\n%s", argv[1],
                     USAGE);
        return 2;
    }
    char** program = argv + 2;
    if (*from == charset::HostCharset::Utf8) {
        execvp(program[0], program);
        std::fprintf(stderr, "velmora-charset: %s: %s\n", program[0], std::strerror(errno));
        return 127;
    }

    // The program's terminal starts as the filter's own is, or raw under a pipe.
    termios outer{}, inner{};
    const bool terminal = tcgetattr(STDIN_FILENO, &outer) == 0;
    if (terminal) {
        inner = outer;
    } else {
        cfmakeraw(&inner);
    }
    winsize size{};
    const bool sized = terminal && ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0;
    int master = -1;
    const pid_t child = forkpty(&master, nullptr, &inner, sized ? &size : nullptr);
    if (child < 0) {
        std::fprintf(stderr, "velmora-charset: no pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    if (child == 0) {
        execvp(program[0], program);
        std::fprintf(stderr, "velmora-charset: %s: %s\r\n", program[0], std::strerror(errno));
        _exit(127);
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = OnResize;
    sigaction(SIGWINCH, &action, nullptr);
    action.sa_handler = OnStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    signal(SIGINT, SIG_IGN);   // the keys are the program's: a Ctrl-C is a byte for it
    signal(SIGQUIT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    if (terminal) {
        termios raw = outer;
        cfmakeraw(&raw);
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }

    bool keysOpen = true, screenOpen = true;
    std::string keys, converted;
    char buffer[4096];
    while (g_stop == 0) {
        if (g_resized != 0) {
            g_resized = 0;
            if (ioctl(STDIN_FILENO, TIOCGWINSZ, &size) == 0) ioctl(master, TIOCSWINSZ, &size);
        }
        pollfd fds[2] = {{keysOpen && keys.size() < MAX_HELD_KEYS ? STDIN_FILENO : -1, POLLIN, 0},
                         {master, static_cast<short>(POLLIN | (keys.empty() ? 0 : POLLOUT)), 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents != 0) {
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0)
                keys.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                keysOpen = false;
        }
        if (!keys.empty() && (fds[1].revents & POLLOUT) != 0) {
            const ssize_t n = write(master, keys.data(), keys.size());
            if (n > 0) keys.erase(0, static_cast<size_t>(n));
        }
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) break;           // EIO: the program and all it started have let go
            if (!screenOpen) continue;   // read on, so that the program is not stopped
            converted.clear();
            charset::AppendUtf8(*from, std::string_view(buffer, static_cast<size_t>(n)), converted);
            // False once the terminal takes no more (it is gone).
            screenOpen = common::WriteAll(STDOUT_FILENO, converted);
        }
    }
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &outer);
    if (g_stop != 0) kill(child, g_stop);
    close(master);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return 1;
    return StatusOf(status);
}
