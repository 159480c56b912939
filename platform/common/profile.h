// The inside of the profile functions (profile.cpp) for what checks a file
// (velmora-check, the tools' key table): the lines of a profile file as the profile
// functions see them: each line's number, what it is, and for a key its name and the
// value that a read would give (blanks around it removed, one pair of quotes taken off);
// how names are compared and how a value reads as an integer.
// The rules are those of platform/profile.h, from the same code; nothing here decides anew.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace common {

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

// Whether two section or key names are one name to the profile functions.
bool ProfileNamesMatch(std::string_view a, std::string_view b);

// A name as the profile functions compare it (ASCII letters in lower case): two names
// match when their folded forms are equal.
std::string FoldedProfileName(std::string_view name);

// What GetPrivateProfileInt gives for a key present with this value (as read, blanks
// and quotes taken off): the default for an empty value, else the number wrapped to 16
// bits.
UINT ProfileIntValue(std::string_view value, int16_t defaultValue);

}   // namespace common
