// velmora-charset: runs a terminal program with what it prints turned from the host's
// character set into UTF-8.
//
//   velmora-charset CHARSET PROGRAM [ARGUMENT...]
//
// The program's standard output goes through a pipe to this filter, which converts it
// (host_charset.h) and writes it to its own standard output, the terminal. Nothing else
// passes here: the program keeps the terminal as its standard input and its standard
// error, so the keys reach the host as they are typed. For picocom that is the whole
// line in the other direction, and a file transfer is not touched either: picocom gives
// sz or rz the port as their standard input and output, so the ZMODEM bytes never reach
// its own output, and their progress goes to standard error. A converter that runs in a
// pty of its own in both directions (luit) would also convert the keys; and luit knows
// no CP437 locale.
//
// The status is the program's, or 128 and the signal that ended it.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "tools/charset/host_charset.h"

namespace {

const char USAGE[] =
    "usage: velmora-charset CHARSET PROGRAM [ARGUMENT...]\n"
    "  runs PROGRAM with its output turned from CHARSET (CP437, ISO-8859-1 or UTF-8)\n"
    "  into UTF-8; its input and its standard error are left as they are\n";

// False once the terminal takes no more (it is gone).
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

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

    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::fprintf(stderr, "velmora-charset: pipe: %s\n", std::strerror(errno));
        return 1;
    }
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "velmora-charset: fork: %s\n", std::strerror(errno));
        return 1;
    }
    if (child == 0) {
        if (dup2(pipeFds[1], STDOUT_FILENO) < 0) _exit(127);
        execvp(program[0], program);
        std::fprintf(stderr, "velmora-charset: %s: %s\n", program[0], std::strerror(errno));
        _exit(127);
    }
    close(pipeFds[1]);
    // The keys of the terminal are the program's: a Ctrl-C in a cooked moment (a prompt
    // of picocom's) ends it, not the filter under its output.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);

    bool terminal = true;
    char buffer[4096];
    std::string converted;
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (!terminal) continue;   // drained, so the program is not ended by SIGPIPE
        converted.clear();
        charset::AppendUtf8(*from, std::string_view(buffer, static_cast<size_t>(n)), converted);
        terminal = WriteAll(STDOUT_FILENO, converted);
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return 1;
    return StatusOf(status);
}
