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
// Writing changes only the line it must: the key's value on its first line, or a new key
// at the end of its section, or a new section at the end of the file. Every other byte is
// kept, and new lines take the file's own line end (CR LF or LF; LF for a new file). The
// file is replaced atomically: a temporary file in the same directory, flushed and
// renamed over the original, keeping its permission bits; a symlink is written through to
// its target. A file without any write permission bit is left alone, and the write fails.
// A missing file is created. Where the folder takes no new file, or a replacement could
// not keep the file's owner and group, the file is rewritten in place, so that a kill at
// any moment leaves all old or all new values. A UTF-16 file (with or without a byte
// order mark), or any other holding a NUL byte, is never written (standard error says
// why, once for each file); reads take its bytes as they are, which for UTF-16 gives
// every key its default. A value with blanks around it, or in quotes of its own, is
// written in quotes, so that it reads back as written. Lines may end in CR LF, LF or CR
// alone.
//
// Programs sharing a file: every write takes an exclusive lock on the file for its read
// and rewrite, so no write undoes another's, and waits a few seconds for it. Every read
// takes a shared one, but waits for it no longer than 100 ms (a window must not stand
// still for another program's lock) and then reads the file as it stands, which a
// rewrite replaces whole or in one write.
//
// A write batch gathers the writes to one file into one rewrite, so that a crash leaves
// all of them or none. It lasts as long as its ProfileBatch object, a scope: the object
// locks the file and reads it; until the batch ends, reads of that file see it as it was
// under the lock plus the batch's own writes, and no other program can change it. The
// batch ends at Commit, or at the end of the scope for one not committed: the file is
// rewritten once (or not at all when nothing changed) and the lock let go. Held says
// whether the file is held for the batch; Commit whether its writes reached the file
// (asked again, it says the same). A name is the batch's file when it leads to the same
// file (device and inode), or, where there is no file yet, to the same name in the same
// folder once symlinks are followed. A batch begun inside a batch of the same file joins
// it, the outer one writes; one of another file holds nothing. A batch whose file cannot
// be locked writes nothing: its writes and its commit fail. A batch waits a few seconds
// for a lock that another program holds (and says so on standard error when it gives up);
// one made with wait FALSE does not wait and says nothing, for a caller that keeps its
// window answering and tries again later.
//
// After a write or a commit that failed (or a batch that could not be held),
// ProfileFailureReason says why, in words for the user: "it is locked by another
// program", "No space left on device", "it is UTF-16 text, which this program cannot
// write", "it is not plain text (it holds NUL bytes), which this program cannot write";
// ProfileFailureIsLock says whether it was a lock that its holder had not let go, which a
// later try may find free. Every failure lets go of the file's lock.
#pragma once

#include <cstddef>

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

class ProfileBatch {
public:
    explicit ProfileBatch(const char* file, BOOL wait = TRUE);
    ~ProfileBatch() { Commit(); }
    ProfileBatch(const ProfileBatch&) = delete;
    ProfileBatch& operator=(const ProfileBatch&) = delete;
    // Only a scope holds a batch, so that none is left open.
    static void* operator new(size_t) = delete;

    BOOL Held() const { return held_; }
    BOOL Commit();

private:
    BOOL open_ = FALSE;
    BOOL held_ = FALSE;
    BOOL committed_ = FALSE;
};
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
