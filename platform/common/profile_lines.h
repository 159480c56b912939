// The lines of a profile file as the profile functions see them (profile_lines.cpp): the
// text rules that the profile functions (profile.cpp) read and write by, and for what
// checks a file (velmora-check, the session's key table) each line's number, what it is,
// and for a key its name and the value that a read would give (blanks around it removed,
// one pair of quotes taken off). The rules are those of platform/profile.h, from the same
// code; nothing here decides anew.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// The rules, for the profile functions.
namespace profile_text {

bool IsBlank(char c);
std::string_view Trim(std::string_view s);
// Whether two section or key names are one name: equal but for the case of ASCII letters.
bool SameName(std::string_view a, std::string_view b);

struct Line {
    std::string_view text;     // without its line end
    std::string_view ending;   // "\r\n", "\n", "\r", or empty on a last line without one
};

// A line ends at CR LF, LF or a CR alone (the line end of old Macintosh files).
std::vector<Line> SplitLines(std::string_view file);

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;   // keys: the raw text after '=', untrimmed
    size_t equals = 0;        // keys: position of the '=' in the line
};

Parsed ParseLine(std::string_view text);

// The value as a read gives it: blanks around it removed, one pair of quotes taken off.
std::string_view Unquote(std::string_view value);

}   // namespace profile_text

struct ProfileLine {
    enum class Kind { Blank, Comment, Section, Key, Other };
    int number = 0;   // from 1
    Kind kind = Kind::Other;
    std::string name;    // Section: the name inside the brackets; Key: the key's name
    std::string value;   // Key: the value as read
    std::string text;    // the whole line, without its line end
};

// False when the file cannot be read as a profile (missing, not a regular file).
bool ReadProfileLines(const char* file, std::vector<ProfileLine>& lines);

// Whether two section or key names are one name to the profile functions.
bool ProfileNamesMatch(std::string_view a, std::string_view b);

}   // namespace common
