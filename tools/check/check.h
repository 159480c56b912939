// velmora-check: a session file read the way the dialer reads it, and what in it will
// not do what its author meant. The file's lines come from the profile code itself
// (platform/common/profile_lines.h), the values from the profile functions, and what each
// key is from the program's key table (tools/common/keys.h); the rules of the port name and of
// the program start are the desktop build's own. Findings are reported like a
// compiler's, "FILE:LINE: warning: ..."; a finding about the file as a whole has no line.
//
// Errors: the dialer cannot use the file or its port, or cannot start a listed program.
// Warnings: the dialer will use something else than what stands in the file (a cut
// text, a wrapped number, an ignored line, section or key), or a login script that can
// hang, never reach a step, or keeps a password in the clear. Notes: what the port name
// resolves to.
#pragma once

#include <string>
#include <vector>

namespace check {

enum class Severity { Note, Warning, Error };

struct Finding {
    int line;   // 0: the file as a whole
    Severity severity;
    std::string text;
};

// What the check looks at outside the file; the defaults are the real machine.
struct Environment {
    std::string path = DefaultPath();   // PATH as the program start will search it
    std::string proc = "/proc";         // where programs that hold the port are found
    std::string sysTty = "/sys/class/tty";
    static std::string DefaultPath();
};

// The findings in line order (file-wide ones first).
std::vector<Finding> Check(const std::string& file, const Environment& env = {});

// 0: nothing but notes; 1: at least one error; 2: warnings only.
int ExitStatus(const std::vector<Finding>& findings);

// "FILE:LINE: warning: text" (no ":LINE" for line 0).
std::string Format(const std::string& file, const Finding& finding);

}   // namespace check
