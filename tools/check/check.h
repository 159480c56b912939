// velmora-check: a session file read the way the dialer reads it, and what in it will
// not do what its author meant. The file's lines, their values and how names compare
// come from the profile code itself (platform/common/profile_lines.h), what each key is from
// the program's key table (tools/common/keys.h); the rules of the port name, the UUCP
// lock and the program start are those the dialer uses (platform/common/). Findings are reported like a
// compiler's, "FILE:LINE: warning: ..."; a finding about the file as a whole has no line.
//
// Errors: the dialer cannot use the file, open or set up its port, get a call past the
// modem (an initialisation or a dial that never ends), or start a listed program.
// Warnings: the dialer will use something else than what stands in the file (a cut
// text, a wrapped number, another line speed, an ignored line, section or key), a wait
// that can last for ever (a dial, the wake, a login step), or a login script that never
// reaches a step or keeps a password in the clear. Notes: what the port name resolves
// to, other programs that have the port open, a Secret only the trace reads.
//
// The work is in files by job (checks.h has the list): file_keys.h reads the file once,
// and every check then looks keys up in its index.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace check {

enum class Severity { Note, Warning, Error };

struct Finding {
    int line;   // 0: the file as a whole
    Severity severity;
    std::string text;
    // What the line holds, as the file spells it: a key and its section, or a section
    // alone (its header line); both empty for line 0 and other lines.
    std::string section;
    std::string key;
};

// What the check looks at outside the file; the defaults are the real machine.
struct Environment {
    std::string path = DefaultPath();   // PATH as the program start will search it
    std::string proc = "/proc";         // where programs that hold the port are found
    std::string sysTty = "/sys/class/tty";
    // Whether the port is opened to see if the dialer can have it (its locks, its
    // exclusive mode, CTS); an editor that checks at every keystroke looks only at what
    // the device's name and node say, and never raises DTR.
    bool openPort = true;
    // Whether a port that another program has now (its live UUCP lock) is an error, as
    // it is for a check before a call. An editor judges the file: a port busy while it
    // is edited (a call on it) is noted, since the file is not at fault.
    bool busyPortIsError = true;
    static std::string DefaultPath();
};

// The findings in line order (file-wide ones first).
std::vector<Finding> Check(const std::string& file, const Environment& env = {});

// The same for the text of a file being edited.
std::vector<Finding> CheckText(std::string_view text, const Environment& env = {});

// 0: nothing but notes; 1: at least one error; 2: warnings only.
int ExitStatus(const std::vector<Finding>& findings);

// "note", "warning" or "error".
const char* SeverityName(Severity severity);

// "FILE:LINE: warning: text" (no ":LINE" for line 0).
std::string Format(const std::string& file, const Finding& finding);

}   // namespace check
