#include "app/app.h"

#include "app/close.h"
#include "platform/call_bus.h"
#include "platform/reason.h"
#include "platform/windows.h"
#include "sequencer/core.h"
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
    OfferCallPhase(CALL_ENDED, 0, -1);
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
    // From now on the window's call is offered on the bus, Quit there as its button.
    OfferCall(window, IDC_QUIT, Session.SessionPath);
    SetClassLong(window, GCW_HICON, LoadIcon(App.AppInstance, "#6"));
    LoadStatistics();
    SetTimer(window, TIMER_TICK, 500, nullptr);
}

BOOL DLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: InitStatusWindow(window); return TRUE;
    case WM_TIMER:
        if (wParam == TIMER_TICK)
            SequencerTick();
        else if (wParam == TIMER_CLOCK)
            ClockTick();
        else if (wParam == TIMER_SAVE)
            RetryWriteBack(window);
        else if (wParam == TIMER_HANGUP)
            ListenToHangup(window);
        return TRUE;
    case WM_COMMAND:
        // Once the close has begun, Quit only ends its wait for the file.
        if (wParam == IDC_QUIT && CloseHasBegun())
            GiveUpLockWait(window, TRUE);
        else if (wParam == IDC_QUIT)
            QuitCommand();
        return TRUE;
    case WM_CLOSE: CloseStatusWindow(window, TRUE, lParam == CLOSE_BY_SIGNAL); return TRUE;
    case WM_ENDSESSION:
        if (wParam) CloseStatusWindow(window, FALSE, FALSE);
        return TRUE;
    case WM_DLGBORDER:
        if (lParam != 0) *reinterpret_cast<int16_t*>(lParam) = IsIconic(window) ? 0 : 1;
        return TRUE;
    }
    return FALSE;
}
