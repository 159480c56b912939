// The inside of the profile functions (profile.cpp) for what checks a file
// (velmora-check, the session's key table): the lines of a profile file as the profile
// functions see them: each line's number, what it is, and for a key its name and the
// value that a read would give (blanks around it removed, one pair of quotes taken off).
// The rules are those of platform/profile.h, from the same code; nothing here decides anew.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common {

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
