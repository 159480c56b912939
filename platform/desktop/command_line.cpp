/*
 * Answers the help and version options on standard output and exits, or else runs the display
 * probe, which has to come before the QApplication is made.
 */
#include "platform/desktop/command_line.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/desktop/display_probe.h"

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must be defined by the build"
#endif

namespace desktop {
namespace {

constexpr char USAGE[] =
    "usage: velmora-dialer SESSION-FILE\n"
    "       velmora-dialer --choose [SESSION-FILE]\n"
    "\n"
    "Dials the host named in SESSION-FILE through the modem on its serial port, runs its\n"
    "login script and starts the programs it lists; Quit in the status window hangs up.\n"
    "The whole command line is the path, so a path with blanks needs no quotes.\n"
    "\n"
    "  --choose     without a file: pick the session file in a file dialog\n"
    "  -h, --help   show this text and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "See velmora-dialer(1) and velmora-session(5).\n";

// lstat does not follow links, so a dangling symbolic link counts as a file; any lstat failure
// counts as no file.
bool FileExists(const std::string& name) {
    struct stat st {};
    return lstat(name.c_str(), &st) == 0;
}

}   // namespace

void StartOrExit(const std::string& commandLine) {
    // The whole line must match: "--help x" goes on as a path.
    if ((commandLine == "--help" || commandLine == "-h" || commandLine == "--version") &&
        !FileExists(commandLine)) {
        std::fputs(commandLine == "--version" ? "velmora-dialer " VELMORA_VERSION "\n" : USAGE,
                   stdout);
        // Flushing here lets a failed write, such as to a full disk, show as status 1.
        std::exit(std::fflush(stdout) == 0 ? 0 : 1);
    }
    ExitUnlessDisplayAnswers();
}

}   // namespace desktop
