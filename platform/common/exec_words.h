// How WinExec cuts a command line into the program's words: the way a POSIX shell
// splits words and removes quotes, and nothing else a shell does.
//
//   blanks (space, tab, newline) separate words; 'single quotes' keep everything;
//   "double quotes" keep everything but \" \\ \$ \` (the backslash goes) and a
//   backslash-newline (both go); outside quotes a backslash keeps the next character
//   and a backslash at the very end stays itself; '' or "" is an empty word.
//
// Nothing is expanded or interpreted: $HOME, ~, *, ;, |, > and # are plain characters.
// An unterminated quote makes the whole line unusable, as it would for a shell.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

std::optional<std::vector<std::string>> SplitCommandWords(std::string_view line);

}   // namespace common
