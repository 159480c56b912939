// The programs of [Execute]: Program0, 1, ... up to the first empty one, each started as
// a command line split into words and looked up on PATH.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/common/exec_words.h"
#include "tools/check/checks.h"

namespace check {

namespace {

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

}   // namespace

void CheckPrograms(const FileKeys& keys, const Environment& env, Findings& findings) {
    // Becomes the number of the first Program that reads as empty: with Program0, Program1 and
    // Program3 set it is 2, so Program3 is reported below.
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
        // front() below needs at least one word.
        if (words->empty()) continue;
        if (!Findable(words->front(), env))
            findings.Add(
                p.line, Severity::Error,
                p.name + ": " + Quoted(words->front()) +
                    (words->front().find('/') == std::string::npos ? " is not found on PATH"
                                                                   : " is not an executable file"));
    }
}

}   // namespace check
