// Whether a file is a session file beyond doubt, told from its first bytes alone.
//
// This is the one rule that decides it: the dialer asks before it dials with a file
// opened through --choose that the rule does not take, and the session type's content
// magic of the desktop (packaging/velmora-dialer.xml) claims exactly the files the rule
// takes; a test holds the two together.
//
// One of the dialer's sections alone proves nothing: other programs' INI files have a
// [Host] or a [Modem] section of their own (the modem simulator's modemsim.ini has
// both). A file is a session file when its first SESSION_TYPE_EXTENT bytes hold one of
// these combinations, which only a session file has:
//
//   - the host's number and the port it is called on: [Host], Phone=, [Comm], Port=;
//   - the host's number and the modem that dials it: [Host], Phone=, [Modem];
//   - the port and one of the modem texts that only this dialer names (keys with a
//     blank): [Comm], [Modem], and Dial timeout=, No dial tone= or No carrier=;
//   - the call statistics that the dialer writes back: [Month], [Total], Hours=,
//     Minutes=, Seconds=.
//
// Every mark counts at the start of a line only, written as the dialer and its tools
// write it, in any case of its letters: a section's name in brackets, at the file's
// start or after a line feed; a key's name directly followed by "=", after a line feed
// (a key at the file's very start is in no section). The desktop's magic can match no
// more than bytes at offsets, so the rule does not follow sections either: a Phone= in
// another section counts. What the rule cannot see (blanks around a name, lines ended
// by a CR alone, a byte-order mark before the first section, marks past the first
// 4 KB) leaves the file to the question, never to a claim: a question costs a click,
// a wrong claim wakes the modem and writes the statistics into another program's file.
#pragma once

#include <cstddef>
#include <string_view>

namespace common {

// The bytes of a file's start that the rule looks at; a mark must end within them.
inline constexpr size_t SESSION_TYPE_EXTENT = 4096;

// Whether start, the first bytes of a file (more than SESSION_TYPE_EXTENT of them are
// not looked at), makes the file a session file beyond doubt.
bool IsSessionFileStart(std::string_view start);

}   // namespace common
