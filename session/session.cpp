/*
 * Turns reads and writes of session values into calls on the profile functions, all on the one
 * path that CheckSessionFile stores. Integers are written as decimal text, and an elapsed time
 * travels as three separate integers through the integer accessors.
 */
#include "session/session.h"

#include <string>

#include "platform/profile.h"
#include "platform/reason.h"
#include "platform/windows.h"

SessionState Session;

int16_t CheckSessionFile(const char* path) {
    if (path[0] == '\0') {
        ReportReason("no session file given — usage: velmora-dialer PATH-TO-SESSION-FILE");
        MessageBox(nullptr, "No Session file specified!", "Trouble", MB_ICONSTOP);
        return 0;
    }
    // Opened only to prove the file can be read; later accesses go by path, not by this handle.
    HFILE h = _lopen(path, OF_READ);
    if (h == HFILE_ERROR) {
        // Built to the path's length, so a long path is shown whole and nothing overruns.
        std::string text = "Session file ";
        text += path;
        text += " is not present!";
        ReportUnreadableFile("session file", path);
        MessageBox(nullptr, text.c_str(), "Trouble", MB_ICONSTOP);
        return 0;
    }
    _lclose(h);
    // Only the pointer is kept, so the caller's text must outlive every later access.
    Session.SessionPath = path;
    return 1;
}

int16_t GetSessionInt(const char* section, const char* key, int16_t defaultValue) {
    // The cast keeps 16 bits: a result of 115200 comes back as -15872.
    return static_cast<int16_t>(
        GetPrivateProfileInt(section, key, defaultValue, Session.SessionPath));
}

void GetSessionString(const char* section, const char* key, const char* defaultValue, char* buffer,
                      int16_t size) {
    GetPrivateProfileString(section, key, defaultValue, buffer, size, Session.SessionPath);
}

void PutSessionInt(const char* section, const char* key, int16_t value) {
    char text[40];
    wsprintf(text, sizeof text, "%i", value);
    WritePrivateProfileString(section, key, text, Session.SessionPath);
}

// Missing keys count as 0, so an absent section gives a zero time.
Elapsed GetSessionElapsed(const char* section) {
    Elapsed e;
    e.hours = GetSessionInt(section, "Hours", 0);
    e.minutes = GetSessionInt(section, "Minutes", 0);
    e.seconds = GetSessionInt(section, "Seconds", 0);
    return e;
}

// Three separate writes: without a batch, another program can read new hours beside old minutes.
void PutSessionElapsed(const char* section, Elapsed e) {
    PutSessionInt(section, "Hours", e.hours);
    PutSessionInt(section, "Minutes", e.minutes);
    PutSessionInt(section, "Seconds", e.seconds);
}

const char* SessionWriteFailure() { return ProfileFailureReason(); }

int16_t SessionWriteMayRetry() { return ProfileFailureIsLock() ? 1 : 0; }
