// Initialisation (INI) files, read and written one key at a time; one implementation on
// real files serves every build.
//
// Reading: section and key names match without regard to case, with blanks around them
// ignored. A value is the text after the first '=', with blanks around it removed and
// one pair of matching quotes ("..." or '...') taken off. Lines whose first non-blank
// character is ';' are comments; lines without '=' outside a section header are ignored.
// When a section or key appears twice, the first one counts. A key present with an
// empty value reads as the empty text (and GetPrivateProfileInt gives the default).
//
// Integers: blanks, an optional sign and the decimal digits that follow are read, the
// rest is ignored, and the value wraps to 16 bits; a value with no digits reads 0.
//
// Writing changes only the line it must: the key's value on its first line, or a new
// key at the end of its section, or a new section at the end of the file. Every other
// byte is kept, and new lines take the file's own line end (CR LF or LF; LF for a new
// file). The file is replaced atomically: a temporary file in the same directory, flushed
// and renamed over the original, keeping its permission bits; a symlink is written
// through to its target. A file without any write permission bit is left alone, and the
// write fails. A missing file is created. Where the folder takes no new file, or a
// replacement could not keep the file's owner and group, the file is rewritten in place,
// so that a kill at any moment leaves all old or all new values. A UTF-16 file is never
// written (standard error says why, once for each file). A value with blanks around
// it, or in quotes of its own, is written in quotes, so that it reads back as written.
// Lines may end in CR LF, LF or CR alone.
//
// Programs sharing a file: every write takes an exclusive lock on the file for its read
// and rewrite, and every read a shared one, so no write undoes another's.
//
// A write batch gathers the writes to one file into one rewrite, so that a crash leaves
// all of them or none. BeginProfileBatch locks the file and reads it; until
// CommitProfileBatch, reads of that file see it as it was under the lock plus the
// batch's own writes, and no other program can change it. The commit rewrites the file
// once (or not at all when nothing changed) and lets go of the lock. A batch begun inside
// a batch of the same file joins it, the outer commit writes. A batch whose file cannot
// be locked writes nothing: its writes and its commit fail. BeginProfileBatch waits a few
// seconds for a lock that another program holds (and says so on standard error when it
// gives up); TryProfileBatch does not wait and says nothing, for a caller that keeps its
// window answering and tries again later.
//
// After a write or a commit that failed (or a batch that could not begin),
// ProfileFailureReason says why, in words for the user: "it is locked by another
// program", "No space left on device", "it is UTF-16 text, which this program cannot
// write"; ProfileFailureIsLock says whether it was a lock that its holder had not let go,
// which a later try may find free. Every failure lets go of the file's lock.
#pragma once

#include "platform/types.h"

using HFILE = int;
constexpr HFILE HFILE_ERROR = -1;
constexpr int OF_READ = 0;

UINT GetPrivateProfileInt(const char* section, const char* key, int16_t defaultValue,
                          const char* file);
int16_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                char* buffer, int16_t size, const char* file);
BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file);

BOOL BeginProfileBatch(const char* file);
BOOL TryProfileBatch(const char* file);
BOOL CommitProfileBatch();
const char* ProfileFailureReason();
BOOL ProfileFailureIsLock();

// A look at every read, for tests: when set, it is called at the start of each
// GetPrivateProfileInt (textDefault null, size 0) and GetPrivateProfileString. Null
// unless a test sets it.
using ProfileReadObserver = void (*)(const char* section, const char* key, const char* textDefault,
                                     int16_t intDefault, int16_t size, const char* file);
extern ProfileReadObserver ProfileReadHook;

HFILE _lopen(const char* path, int mode);
HFILE _lclose(HFILE file);
