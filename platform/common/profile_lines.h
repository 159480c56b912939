// The lines of a profile file as the profile functions see them (profile_lines.cpp): the
// text rules that the profile functions (profile.cpp) read and write by, and for what
// checks a file (velmora-check, the tools' key table) each line's number, what it is,
// and for a key its name and the value that a read would give (blanks around it removed,
// one pair of quotes taken off); how names compare and how a value reads as an integer. The rules are those of platform/profile.h, from the same
// code; nothing here decides anew.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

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

// The value of a key in a file's text as a read gives it, or nothing when the section or
// the key is missing (the first section and key of a name count).
std::optional<std::string_view> FindValue(std::string_view file, std::string_view section,
                                          std::string_view key);

// Whether a section, key and value can be written so that they read back as written.
bool CanWrite(std::string_view section, std::string_view key, std::string_view value);

// The file's text with a key set: only its first line changed, or the key added at the
// end of its section, or the section added at the end of the file, in the file's own
// line end.
std::string WithValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value);

}   // namespace profile_text

struct ProfileLine {
    enum class Kind { Blank, Comment, Section, Key, Other };
    int number = 0;   // from 1
    Kind kind = Kind::Other;
    std::string_view name;    // Section: the name inside the brackets; Key: the key's name
    std::string_view value;   // Key: the value as read
    std::string_view text;    // the whole line, without its line end
};

// Calls visit with each line of the file in turn (the views last for the call only), so
// that a file of any number of lines costs no more memory than its text. False when the
// file cannot be read as a profile (missing, not a regular file).
bool ForEachProfileLine(const char* file, const std::function<void(const ProfileLine&)>& visit);

// The same on a text in memory (a file being edited).
void ForEachProfileLineOfText(std::string_view text,
                              const std::function<void(const ProfileLine&)>& visit);

// A text in memory read and written as the profile functions read and write a file,
// from the same code: the value a read would give, or nothing when the section or the key is
// missing; and the text after a write of the value, or nothing for a write the profile
// functions refuse (a line end in a name or the value, and the like).
std::optional<std::string> ProfileTextValue(std::string_view text, std::string_view section,
                                            std::string_view key);
std::optional<std::string> ProfileTextWithValue(std::string_view text, std::string_view section,
                                                std::string_view key, std::string_view value);

// Whether two section or key names are one name to the profile functions.
bool ProfileNamesMatch(std::string_view a, std::string_view b);

// A name as the profile functions compare it (ASCII letters in lower case): two names
// match when their folded forms are equal.
std::string FoldedProfileName(std::string_view name);

// What GetPrivateProfileInt gives for a key present with this value (as read, blanks
// and quotes taken off): the default for an empty value, else the number wrapped to 16
// bits (profile.cpp).
UINT ProfileIntValue(std::string_view value, int16_t defaultValue);

}   // namespace common
