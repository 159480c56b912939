// Handing the line over: release the port, stop the tick, minimise the window and start
// the session's programs one after another without waiting for any of them. A program
// that cannot be started is said, and the next one is started as if it had been; the run
// has then failed, so that a script or launcher can tell. One that fails at once (ends
// within a few seconds with a failure status) is said too, when the platform's watch
// tells it. The desktop is told once that the call stands, with the host's last words
// before the hand-over, which say what the script could not tell (a refused password).
#include "platform/call_bus.h"
#include "platform/exec.h"
#include "platform/reason.h"
#include "platform/windows.h"
#include "sequencer/core.h"
#include "serial/line.h"
#include "serial/port.h"
#include "session/session.h"
#include "ui/status_window.h"

// The key, not the command line: its arguments may hold a password, and the note goes to
// the desktop's notifications too. The trace has the command line.
static void NoteNotStarted(const char* key, UINT result) {
    char text[200];
    wsprintf(text, sizeof text,
             result == EXEC_NOT_FOUND
                 ? "%s in [Execute] could not be started: its program was not found, or may not "
                   "be run — check the name, and PATH"
                 : "%s in [Execute] could not be started: it names no program (is a quote left "
                   "open?), or no process could be made",
             key);
    ReportNote(text);
    MarkRunFailed();
}

// Told by the platform's watch, on the window's thread, after the launch: the n-th
// start of the launch is Program<n-1>, started or not.
static void NoteFailedAtOnce(int16_t call, const char* how) {
    char key[20];
    wsprintf(key, sizeof key, "Program%i", static_cast<int16_t>(call - 1));
    char text[200];
    wsprintf(text, sizeof text,
             "%s in [Execute] failed at once: it %s within %i s of its start — run its line in "
             "a terminal to see why",
             key, how, static_cast<int16_t>(EXEC_WATCH_MS / 1000));
    ReportNote(text);
    wsprintf(text, sizeof text, "%s: %s", key, how);
    OfferProgramFailure(text);
}

// "Connected to Velmora BBS: the call is up", and the host's last words on a line of
// their own.
static void TellStanding() {
    char host[80];
    GetSessionString("Host", "Name", "", host, sizeof host);
    if (host[0] == '\0') GetSessionString("Host", "Phone", "", host, sizeof host);
    char words[HOST_LINE_SIZE];
    HostLastWords(words, sizeof words);
    OfferLastWords(words);
    char text[80 + HOST_LINE_SIZE + 80];
    int n = host[0] != '\0' ? wsprintf(text, sizeof text, "Connected to %s: the call is up", host)
                            : wsprintf(text, sizeof text, "Connected: the call is up");
    if (words[0] != '\0')
        wsprintf(text + n, static_cast<int>(sizeof text) - n, "\nthe host's last words: %s", words);
    TellCallStands(text);
}

void LaunchPrograms(int16_t event) {
    if (event != EV_EXPIRED) return;
    SetRetries(-1);
    SetDlgItemText(App.MainWindow, IDC_STATUS, "Executing programs.");
    // What the host sent last is read before the port's close would drop it.
    TakeWaitingInput();
    ClosePort();
    KillTimer(App.MainWindow, TIMER_TICK);
    CloseWindow(App.MainWindow);
    OfferCallPhase(CALL_PROGRAMS, 0, -1);
    TellStanding();
    WatchStartedPrograms(NoteFailedAtOnce);
    for (int16_t i = 0;; ++i) {
        char key[20];
        wsprintf(key, sizeof key, "Program%i", i);
        char commandLine[256];
        GetSessionString("Execute", key, "", commandLine, sizeof commandLine);
        if (commandLine[0] == '\0') break;
        const UINT result = WinExec(commandLine, SW_SHOWNORMAL);
        if (result <= 31) NoteNotStarted(key, result);
    }
}
