// Handing the line over: release the port, stop the tick, minimise the window and start
// the session's programs one after another without waiting for any of them.
#include "platform/exec.h"
#include "platform/windows.h"
#include "sequencer/core.h"
#include "serial/port.h"
#include "session/session.h"
#include "ui/status_window.h"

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
        WinExec(commandLine, SW_SHOWNORMAL);
    }
}
