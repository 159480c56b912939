// The session file: its check at start, the five accessors through which the rest of
// the program reads and writes it, and the batch that makes a group of them land as one.
// The file is never loaded whole; every access names the file again through the profile
// functions, so a value is read at the moment it is used and every write reaches the file
// at once, except inside a batch, whose writes reach it together at its end. The
// accessors are used only after CheckSessionFile has accepted the file.
#pragma once

#include "platform/profile.h"
#include "platform/types.h"

// An amount of time; the statistics keep it as "Hours", "Minutes" and "Seconds" keys.
struct Elapsed {
    int16_t hours = 0;
    int16_t minutes = 0;
    int16_t seconds = 0;
};

struct SessionState {
    // The command-line text itself, taken whole: not split, unquoted or trimmed.
    const char* SessionPath = nullptr;
};
extern SessionState Session;

int16_t CheckSessionFile(const char* path);
int16_t GetSessionInt(const char* section, const char* key, int16_t defaultValue);
void GetSessionString(const char* section, const char* key, const char* defaultValue, char* buffer,
                      int16_t size);
void PutSessionInt(const char* section, const char* key, int16_t value);
Elapsed GetSessionElapsed(const char* section);
void PutSessionElapsed(const char* section, Elapsed e);
// A group of accesses that must land together, for as long as a SessionBatch lasts: no
// other program changes the file meanwhile, the reads see it with the group's own writes,
// and the writes reach it as one rewrite at the end (all of them or none if the program is
// killed). The batch ends at Commit, which returns 1 when the writes reached the file, 0
// when not, or at the end of its scope. Held is 1 when the file is held for the batch, 0
// when not (the batch's writes then fail). A batch waits a few seconds for a lock that
// another program holds; one made with wait FALSE does not wait, for a close that keeps
// the window answering while it tries again. After a commit that failed,
// SessionWriteFailure says why (for the user) and SessionWriteMayRetry whether a later try
// may succeed (a lock that its holder has not let go yet).
class SessionBatch {
public:
    explicit SessionBatch(BOOL wait = TRUE) : batch_(Session.SessionPath, wait) {}
    int16_t Held() const { return batch_.Held() ? 1 : 0; }
    int16_t Commit() { return batch_.Commit() ? 1 : 0; }

private:
    ProfileBatch batch_;
};
const char* SessionWriteFailure();
int16_t SessionWriteMayRetry();
