#include "tools/check/check.h"

#include <unistd.h>

#include <cstdlib>
#include <unordered_map>

#include "platform/common/printable.h"
#include "platform/common/profile_file.h"
#include "platform/common/profile_lines.h"
#include "tools/check/checks.h"
#include "tools/check/file_keys.h"
#include "tools/check/findings.h"
#include "tools/common/session_file.h"

namespace check {

std::string Environment::DefaultPath() {
    const char* path = std::getenv("PATH");
    // What execvp searches when PATH is unset.
    return path ? path : "/bin:/usr/bin";
}

namespace {

// Each finding's line named by what it holds, in one more pass over the text: the lines
// with findings are few, and the scan keeps no name of any line. A name longer than any
// the dialer reads is named by nothing: a 10 MB name is not copied once more.
constexpr size_t LONGEST_NAME = 64;

// Fills in section and key in place. The map holds pointers into found, so the vector must not
// grow or be reordered during the pass.
void NameLines(std::string_view text, std::vector<Finding>& found) {
    std::unordered_map<int, std::vector<Finding*>> wanted;
    for (Finding& f : found)
        if (f.line > 0) wanted[f.line].push_back(&f);
    // With only file-wide findings, or none, the second pass is saved.
    if (wanted.empty()) return;
    std::string section;   // the last header's name
    common::ForEachProfileLineOfText(text, [&](const common::ProfileLine& l) {
        // Tracked for every header, not just those with findings, since a key's finding needs the
        // header above it. An overlong header empties the name, so the keys under it stay unnamed
        // rather than being put under the section before.
        if (l.kind == common::ProfileLine::Kind::Section)
            section = l.name.size() <= LONGEST_NAME ? l.name : std::string_view();
        auto it = wanted.find(l.number);
        if (it == wanted.end() || l.name.size() > LONGEST_NAME) return;
        // Several checks may have reported the same line.
        for (Finding* f : it->second) {
            if (l.kind == common::ProfileLine::Kind::Section) {
                f->section = l.name;
            } else if (l.kind == common::ProfileLine::Kind::Key && !section.empty()) {
                f->section = section;
                f->key = l.name;
            }
        }
    });
}

}   // namespace

std::vector<Finding> Check(const std::string& file, const Environment& env) {
    std::string text;
    // A file without read permission counts as a failed read, and ReadSessionFile is not called.
    const common::ReadResult read = ::access(file.c_str(), R_OK) != 0
                                        ? common::ReadResult::Failed
                                        : ReadSessionFile(file.c_str(), text);
    if (read == common::ReadResult::TooLarge) {
        Findings large;
        large.Add(0, Severity::Error,
                  "is not checked: " + ReadFailure(file.c_str(), read) +
                      "; the dialer would read it whole at every key it reads");
        return std::move(large).Sorted();
    }
    if (read != common::ReadResult::Ok) {
        Findings unreadable;
        unreadable.Add(0, Severity::Error,
                       "cannot be read as a session file; the dialer would say " +
                           Quoted("Session file " + file + " is not present!"));
        return std::move(unreadable).Sorted();
    }
    return CheckText(text, env);
}

std::vector<Finding> CheckText(std::string_view text, const Environment& env) {
    Findings findings;
    // The dialer reads such a file, but refuses every write to it.
    if (const std::string_view kind = common::UnwritableTextKind(text); !kind.empty()) {
        const bool utf16 = kind == common::UTF16_TEXT;
        findings.Add(0, Severity::Error,
                     "the file " + std::string(kind) + ": the dialer " +
                         (utf16 ? "reads single-byte text and finds none of its keys, and " : "") +
                         "never writes it (its close keeps no call's statistics and no window "
                         "position, and says so); save it as plain text (UTF-8)");
    }
    FileKeys keys;
    // Must come before the checks: it fills the index they look keys up in.
    keys.Scan(text, findings);
    CheckValues(keys, findings);
    CheckPort(keys, env, findings);
    CheckModem(keys, findings);
    CheckScript(keys, findings);
    CheckPrograms(keys, env, findings);
    // Sorting uses up findings, and naming comes after it because NameLines points into the final
    // vector.
    std::vector<Finding> found = std::move(findings).Sorted();
    NameLines(text, found);
    return found;
}

// An error decides at once, while a warning is only remembered, since an error may still follow: a
// warning then a note gives 2, a warning then an error gives 1, an empty list 0.
int ExitStatus(const std::vector<Finding>& findings) {
    bool warned = false;
    for (const Finding& f : findings) {
        if (f.severity == Severity::Error) return 1;
        warned = warned || f.severity == Severity::Warning;
    }
    return warned ? 2 : 0;
}

const char* SeverityName(Severity severity) {
    static const char* const NAMES[] = {"note", "warning", "error"};
    // The order of the names must follow the enumerators of Severity.
    return NAMES[static_cast<int>(severity)];
}

std::string Format(const std::string& file, const Finding& f) {
    std::string out = common::Printable(file);
    if (f.line > 0) out += ":" + std::to_string(f.line);
    out += ": ";
    out += SeverityName(f.severity);
    out += ": " + common::Printable(f.text);
    return out;
}

}   // namespace check
