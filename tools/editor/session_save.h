// The save of an edited session file, through the dialer's own writer (the profile
// writer of platform/common/profile_file.h) and under its lock from the look at the file
// to the end of the rewrite: no other writer of the file (the dialer writing its
// statistics, another editor saving) can come in between.
//
// A save writes into the file only when it is still the file the editor opened and
// nobody has changed since, in that file, a key that the save writes:
//
//   Gone      the name leads to no file any more (deleted, or moved away);
//   Replaced  another file stands under the name: another device and inode whose text
//             is not the opened one as the profile writer leaves it after writes of keys
//             (which itself puts a new file under the name, so a new inode alone is no
//             replacement: the dialer's close and another editor's save make one);
//   Changed   a key that the save writes has another value in the file now than when it
//             was opened, and not the one the save writes;
//   Taken     a new session's name has been taken by a file meanwhile.
//
// A change since in a key that the save does not write is kept: the writes go on top of
// the file as it is now. What remains open is a program that does not take the file's
// lock and renames another file over the name between the look and the rename of the
// rewrite (a few milliseconds); then that file is replaced by the saved one, and nothing
// of it but its name is lost.
//
// SaveWhole writes a whole text to a file the user chose (Save as), replacing what is
// there, through the same writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/profile_file.h"

// One key that a save sets.
struct SessionWrite {
    std::string section, key, value;
};

// A file as the editor has it: its text, and which file it was read from or written to
// (none for a new session, which has no file yet).
struct SessionFile {
    std::string text;
    std::optional<common::FileId> file;
};

struct SaveConflict {
    enum class Kind { None, Gone, Replaced, Changed, Taken };
    Kind kind = Kind::None;
    // Changed: each key that both changed, with the file's value now (none: gone from
    // the file) and the one the save would write.
    struct Key {
        std::string section, key;
        std::optional<std::string> theirs;
        std::string mine;
    };
    std::vector<Key> keys;
};

// Writes the writes into the file at path, opened as `opened`. True with what the file
// now is in saved; false with the conflict in conflict (nothing written), or with the
// writer's reason in why (kind None).
bool SaveWrites(const std::string& path, const SessionFile& opened,
                const std::vector<SessionWrite>& writes, SessionFile* saved, SaveConflict* conflict,
                std::string* why);

// Writes text as the whole of the file at path, whatever stands there; false with the
// writer's reason.
bool SaveWhole(const std::string& path, std::string_view text, SessionFile* saved,
               std::string* why);

// Whether now is opened as the profile writer leaves it after writes of keys: every line
// of opened in its order, a key's line perhaps with another value, and nothing else but
// lines of keys and sections added.
bool RewrittenByKeys(std::string_view opened, std::string_view now);
