// Handing the line over: release the port, stop the tick, minimise the window and start
// the session's programs one after another without waiting for any of them. A program
// that cannot be started is said, and the next one is started as if it had been; the run
// has then failed, so that a script or launcher can tell.
#include "platform/exec.h"
#include "platform/reason.h"
#include "platform/windows.h"
#include "sequencer/core.h"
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

void LaunchPrograms(int16_t event) {
    if (event != EV_EXPIRED) return;
    SetRetries(-1);
    SetDlgItemText(App.MainWindow, IDC_STATUS, "Executing programs.");
    ClosePort();
    KillTimer(App.MainWindow, TIMER_TICK);
    CloseWindow(App.MainWindow);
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
