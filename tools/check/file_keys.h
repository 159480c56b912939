// The session file as the dialer will read it, taken in once: its lines go by one at a
// time (platform/common/profile_lines.h), the structure's findings are made on the way (lines
// the dialer ignores, unknown and repeated sections and keys), and every key the dialer
// can read is kept with its line and its whole value, indexed by section and name so that
// every later look-up is one step, whatever the number of keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/common/profile_lines.h"
#include "tools/check/findings.h"
#include "tools/common/keys.h"

namespace check {

// A key the dialer will read: its table entry ("Phone" has two), where it stands and its
// whole value as a read gives it, before any cut to a buffer.
struct Present {
    const SessionKey* entry;
    std::string name;   // as the file spells it
    int line;
    int number;   // numbered families
    std::string value;
};

class FileKeys {
public:
    // Reads the text of the file.
    void Scan(std::string_view text, Findings& findings);

    // In the order of the file.
    const std::vector<Present>& All() const { return present_; }

    // The key of a section, named as the dialer names it ("Expect3"), when it is in the
    // file; for "Phone", its entry as shown rather than as dialled.
    const Present* Find(const char* section, std::string_view key) const;

    // The value the dialer reads for a text key and for an integer key
    // (tools/common/key_value.h): cut to the table's buffer, or the table's default when
    // the key is missing.
    std::string Read(const char* section, std::string_view key) const;
    int16_t ReadInt(const char* section, std::string_view key) const;

    // The key's line, or 0 when it is not in the file.
    int LineOf(const char* section, std::string_view key) const;

private:
    // Every key of a section the dialer reads, by its folded "section\nkey": its first
    // line, and where it is in present_ when the dialer reads it (the entry of a fixed
    // size; "Phone" as dialled has a rule of its own).
    static constexpr size_t NONE = SIZE_MAX;
    struct Seen {
        int line;
        size_t present;
    };
    void Known(const std::string& section, const common::ProfileLine& line, Seen& seen,
               Findings& findings);

    std::vector<Present> present_;
    std::unordered_map<std::string, Seen> index_;
};

}   // namespace check
