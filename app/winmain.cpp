#include "app/app.h"
#include "platform/reason.h"
#include "platform/windows.h"
#include "sequencer/core.h"
#include "serial/line.h"
#include "serial/port.h"
#include "session/session.h"
#include "stats/stats.h"

int16_t WinMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int16_t) {
    App.AppInstance = instance;
    Ctl3dRegister(instance);
    Ctl3dAutoSubclass(instance);
    // A file or port that fails has shown its message; the window never appears, and
    // the run has failed.
    if (!CheckSessionFile(commandLine) || !SetupPort()) {
        MarkRunFailed();
        Ctl3dUnregister(instance);
        return 0;
    }
    FARPROC proc = MakeProcInstance(DLGPROC, instance);
    DialogBox(instance, "#1", nullptr, proc);
    FreeProcInstance(proc);
    Ctl3dUnregister(instance);
    return 0;
}

static void InitStatusWindow(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    int16_t x = GetSessionInt("Window", "XPosition", 0);
    int16_t y = GetSessionInt("Window", "YPosition", 0);
    SetWindowPos(window, nullptr, x, y, r.right - r.left, r.bottom - r.top, 0);
    App.MainWindow = window;
    SetClassLong(window, GCW_HICON, LoadIcon(App.AppInstance, "#6"));
    LoadStatistics();
    SetTimer(window, TIMER_TICK, 500, nullptr);
}

// The close. The position is saved only while there is a display to ask: without one
// (the end of the session) the statistics and the hang-up still count, and the program
// ends right after. The position and the statistics reach the file as one rewrite.
static void CloseStatusWindow(HWND window, BOOL savePosition) {
    BeginSessionBatch();
    if (savePosition) {
        RECT r{};
        GetWindowRect(window, &r);
        PutSessionInt("Window", "XPosition", r.left);
        PutSessionInt("Window", "YPosition", r.top);
    }
    KillTimer(window, TIMER_TICK);
    KillTimer(window, TIMER_CLOCK);
    SaveStatistics();
    CommitSessionBatch();
    DeviceHangup();
    EndDialog(App.MainWindow, 0);
}

BOOL DLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: InitStatusWindow(window); return TRUE;
    case WM_TIMER:
        if (wParam == TIMER_TICK)
            SequencerTick();
        else if (wParam == TIMER_CLOCK)
            ClockTick();
        return TRUE;
    case WM_COMMAND:
        if (wParam == IDC_QUIT) QuitCommand();
        return TRUE;
    case WM_CLOSE: CloseStatusWindow(window, TRUE); return TRUE;
    case WM_ENDSESSION:
        if (wParam) CloseStatusWindow(window, FALSE);
        return TRUE;
    case WM_DLGBORDER:
        if (lParam != 0) *reinterpret_cast<int16_t*>(lParam) = IsIconic(window) ? 0 : 1;
        return TRUE;
    }
    return FALSE;
}
