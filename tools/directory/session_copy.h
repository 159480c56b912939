// Duplicate: a copy of a session file in the sessions folder, as a new session of its
// own. The copy is made from the text as a reader sees it, under the lock that the
// dialer's writes respect, so that a call ending meanwhile is never half in it; its
// statistics ([Month] and [Total]: Calls, Hours, Minutes, Seconds, where the file has
// them) start again at 0, set by the profile code's own writing of a text, and every other
// byte (comments, the order, unknown keys, the line ends) is the original's. The copy is
// a new file private to the user, named "NAME copy.ini", "NAME copy 2.ini", ...; a file
// that comes under that name meanwhile is never overwritten.
#pragma once

#include <QString>

namespace directory {

// The copy's path, or empty with why (in words for the user) when none was made.
QString DuplicateSession(const QString& path, QString* why);

}   // namespace directory
