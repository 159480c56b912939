#include "tools/check/check.h"

#include <cstdlib>

#include "platform/common/printable.h"
#include "tools/check/checks.h"
#include "tools/check/file_keys.h"
#include "tools/check/findings.h"

namespace check {

std::string Environment::DefaultPath() {
    const char* path = std::getenv("PATH");
    // What execvp searches when PATH is unset.
    return path ? path : "/bin:/usr/bin";
}

std::vector<Finding> Check(const std::string& file, const Environment& env) {
    Findings findings;
    FileKeys keys;
    if (!keys.Scan(file, findings)) {
        Findings unreadable;
        unreadable.Add(0, Severity::Error,
                       "cannot be read as a session file; the dialer would say " +
                           Quoted("Session file " + file + " is not present!"));
        return std::move(unreadable).Sorted();
    }
    CheckValues(keys, findings);
    CheckPort(keys, env, findings);
    CheckModem(keys, findings);
    CheckScript(keys, findings);
    CheckPrograms(keys, env, findings);
    return std::move(findings).Sorted();
}

int ExitStatus(const std::vector<Finding>& findings) {
    bool warned = false;
    for (const Finding& f : findings) {
        if (f.severity == Severity::Error) return 1;
        warned = warned || f.severity == Severity::Warning;
    }
    return warned ? 2 : 0;
}

std::string Format(const std::string& file, const Finding& f) {
    static const char* const NAMES[] = {"note", "warning", "error"};
    std::string out = common::Printable(file);
    if (f.line > 0) out += ":" + std::to_string(f.line);
    out += ": ";
    out += NAMES[static_cast<int>(f.severity)];
    out += ": " + common::Printable(f.text);
    return out;
}

}   // namespace check
