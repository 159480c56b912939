// velmora-check SESSION-FILE: what the dialer will make of a session file, reported like
// a compiler's diagnostics. Exit status: 0 clean, 1 errors, 2 warnings only.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/check/check.h"

int main(int argc, char** argv) {
    // Output a pipe whose reader has gone (a launcher that quit, "| head"): the findings
    // that cannot be written are dropped, and the exit status still says what was found;
    // so too for a file past the file-size limit (ulimit -f), where the write fails.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::puts("usage: velmora-check SESSION-FILE");
        return 0;
    }
    if (argc != 2) {
        std::fputs("usage: velmora-check SESSION-FILE\n", stderr);
        return 1;
    }
    const std::string file = argv[1];
    auto findings = check::Check(file);
    for (const check::Finding& f : findings) std::printf("%s\n", check::Format(file, f).c_str());
    return check::ExitStatus(findings);
}
