// The programs of [Execute]: Program0, 1, ... up to the first empty one, each started as
// a command line split into words and looked up on PATH. A terminal line (the editor's
// "x-terminal-emulator -e picocom ...") starts the terminal, which then runs the program
// after its -e: that one is looked up as the first word is, since a missing picocom
// opens a window that closes at once, and the dialer cannot see it. So is the program
// that velmora-charset runs there (for a CP437 host), after a character set it knows.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string_view>

#include "platform/common/exec_words.h"
#include "tools/charset/host_charset.h"
#include "tools/check/checks.h"

namespace check {

namespace {

// The terminal emulators whose -e runs a program, their names each between blanks. The
// program comes with its arguments as the words after it (xterm, and Debian's
// x-terminal-emulator, which every terminal it stands for takes so), or as one quoted
// command line (xfce4-terminal, gnome-terminal).
constexpr std::string_view TERMINALS =
    " x-terminal-emulator xterm uxterm lxterm koi8rxterm rxvt urxvt rxvt-unicode konsole"
    " gnome-terminal mate-terminal xfce4-terminal lxterminal qterminal terminator tilix"
    " alacritty st stterm sakura terminology ";

std::string_view BaseName(std::string_view program) {
    const size_t slash = program.rfind('/');
    return slash == std::string_view::npos ? program : program.substr(slash + 1);
}

bool IsTerminal(std::string_view program) {
    program = BaseName(program);
    return !program.empty() && program.find(' ') == std::string_view::npos &&
           TERMINALS.find(" " + std::string(program) + " ") != std::string_view::npos;
}

// The words that a terminal line runs after -e; nothing for any other line, and for a
// terminal line without one (the terminal then opens a shell).
std::optional<std::vector<std::string>> WordsAfterE(const std::vector<std::string>& words) {
    if (!IsTerminal(words.front())) return std::nullopt;
    const auto e = std::find(words.begin() + 1, words.end(), "-e");
    if (e == words.end() || e + 1 == words.end()) return std::nullopt;
    const std::string& after = *(e + 1);
    if (after.find_first_of(" \t") == std::string::npos)
        return std::vector<std::string>(e + 1, words.end());
    std::optional<std::vector<std::string>> inner = common::SplitCommandWords(after);
    if (!inner || inner->empty()) return std::nullopt;
    return inner;
}

// A name with a slash is tested as it stands, without a look at PATH; one without is tried in the
// directories of env.path from left to right until one holds a runnable file. With
// "/usr/bin::/opt" and "pppd" the tries are /usr/bin/pppd, ./pppd and /opt/pppd, because an empty
// element means the current directory.
bool Findable(const std::string& program, const Environment& env) {
    auto runnable = [](const std::string& path) {
        struct stat st {};
        // A directory can pass the X_OK test as well, so the file must also be a regular one.
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               ::access(path.c_str(), X_OK) == 0;
    };
    if (program.find('/') != std::string::npos) return runnable(program);
    std::string_view path = env.path;
    for (;;) {
        size_t colon = path.find(':');
        std::string dir(path.substr(0, colon));
        if (runnable((dir.empty() ? std::string(".") : dir) + "/" + program)) return true;
        // This has to come before remove_prefix: npos + 1 is 0, so the last element would be tried
        // again for ever.
        if (colon == std::string_view::npos) return false;
        path.remove_prefix(colon + 1);
    }
}

// Why program cannot be started, as a finding ends; empty when it can.
std::string WhyNotStarted(const std::string& program, const Environment& env) {
    if (Findable(program, env)) return {};
    return program.find('/') == std::string::npos ? " is not found on PATH"
                                                  : " is not an executable file";
}

}   // namespace

void CheckPrograms(const FileKeys& keys, const Environment& env, Findings& findings) {
    int end = 0;
    while (!keys.Read("Execute", "Program" + std::to_string(end)).empty()) ++end;
    for (const Present& p : keys.All()) {
        if (std::string_view(p.entry->section) != "Execute") continue;
        if (p.number < 0 || p.number > end) {
            findings.Add(p.line, Severity::Warning,
                         p.name + " is never started: the list ends at Program" +
                             std::to_string(end) + ", which is missing or empty");
            continue;
        }
        if (p.number == end) continue;
        std::string line = keys.Read("Execute", p.name);
        std::optional<std::vector<std::string>> words = common::SplitCommandWords(line);
        if (!words) {
            findings.Add(p.line, Severity::Error,
                         p.name + " has an unterminated quote; the dialer cannot start it");
            continue;
        }
        if (words->empty()) continue;
        if (const std::string why = WhyNotStarted(words->front(), env); !why.empty())
            findings.Add(p.line, Severity::Error, p.name + ": " + Quoted(words->front()) + why);
        const std::optional<std::vector<std::string>> inner = WordsAfterE(*words);
        if (!inner) continue;
        const std::string& program = inner->front();
        if (const std::string why = WhyNotStarted(program, env); !why.empty())
            findings.Add(p.line, Severity::Error,
                         p.name + ": " + Quoted(program) + ", which " + Quoted(words->front()) +
                             " runs after -e," + why);
        if (BaseName(program) != "velmora-charset") continue;
        if (inner->size() < 3) {
            findings.Add(p.line, Severity::Error,
                         p.name + ": " + Quoted(program) +
                             " needs the host's character set and the program to run");
        } else if (!charset::HostCharsetNamed((*inner)[1])) {
            findings.Add(p.line, Severity::Error,
                         p.name + ": " + Quoted(program) + " knows no character set " +
                             Quoted((*inner)[1]) + " (CP437, ISO-8859-1 or UTF-8)");
        } else if (const std::string why = WhyNotStarted((*inner)[2], env); !why.empty()) {
            findings.Add(p.line, Severity::Error,
                         p.name + ": " + Quoted((*inner)[2]) + ", which " + Quoted(program) +
                             " runs," + why);
        }
    }
}

}   // namespace check
