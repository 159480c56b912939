#include "app/app.h"

#include <string>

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

// The close's write-back, when the session file cannot take it at once. A lock that
// another program holds may be let go: the close then waits for it with the window
// answering, trying again on a half-second timer. Any program's rewrite of a session file
// holds the lock for milliseconds, a slow or network disk's for a second or two; a lock
// still held after 30 s belongs to a program that is stopped or hung, which more waiting
// does not cure, and a user who has pressed Quit should not watch the window longer. The
// same 30 s leave a logout's stop timeout (90 s by default) time to spare. A second close
// request (or Quit) during the wait ends it at once. The line is hung up before the wait,
// so that no call stays up for a file. Whatever cannot be written is said on standard
// error and, while the window is there, in a box, and the run is marked failed (status 1).
constexpr int16_t SAVE_TRIES = 60;   // TIMER_SAVE, 500 ms apart: 30 s

// The position and the statistics as one rewrite: 1 when it reached the file. Without
// wait, a lock that another program holds fails the batch at once, before anything is
// read, so that no read waits for that lock either.
static int16_t WriteBack(BOOL wait) {
    SessionBatch batch(wait);
    if (!batch.Held()) return 0;
    if (App.SavePosition) {
        PutSessionInt("Window", "XPosition", App.CloseX);
        PutSessionInt("Window", "YPosition", App.CloseY);
    }
    SaveStatistics();
    return batch.Commit();
}

static void EndUnsaved(BOOL withWindow) {
    App.Ending = TRUE;
    std::string text = "The call statistics could not be saved to ";
    text += Session.SessionPath;
    text += ": ";
    text += SessionWriteFailure();
    ReportReason(text.c_str());
    if (withWindow) MessageBox(nullptr, text.c_str(), "Trouble", MB_ICONSTOP);
    MarkRunFailed();
    EndDialog(App.MainWindow, 0);
}

static void RetryWriteBack(HWND window) {
    if (WriteBack(FALSE)) {
        KillTimer(window, TIMER_SAVE);
        App.SaveTriesLeft = 0;
        App.Ending = TRUE;
        EndDialog(App.MainWindow, 0);
    } else if (!SessionWriteMayRetry() || --App.SaveTriesLeft <= 0) {
        KillTimer(window, TIMER_SAVE);
        App.SaveTriesLeft = 0;
        EndUnsaved(TRUE);
    }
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
// ends right after. The position and the statistics reach the file as one rewrite. With
// the window there the write does not wait for a lock: the wait runs on TIMER_SAVE.
static void CloseStatusWindow(HWND window, BOOL savePosition) {
    // Asked again from inside the close's own box (a signal, the display's end).
    if (App.Ending) return;
    if (App.SaveTriesLeft > 0) {   // asked again while waiting for the file
        KillTimer(window, TIMER_SAVE);
        App.SaveTriesLeft = 0;
        EndUnsaved(savePosition);
        return;
    }
    App.SavePosition = savePosition;
    if (savePosition) {
        RECT r{};
        GetWindowRect(window, &r);
        App.CloseX = static_cast<int16_t>(r.left);
        App.CloseY = static_cast<int16_t>(r.top);
    }
    KillTimer(window, TIMER_TICK);
    KillTimer(window, TIMER_CLOCK);
    int16_t saved = WriteBack(!savePosition);
    DeviceHangup();
    if (saved) {
        App.Ending = TRUE;
        EndDialog(App.MainWindow, 0);
    } else if (savePosition && SessionWriteMayRetry()) {
        App.SaveTriesLeft = SAVE_TRIES;
        SetDlgItemText(window, IDC_STATUS, "Saving the call statistics...");
        SetTimer(window, TIMER_SAVE, 500, nullptr);
    } else {
        EndUnsaved(savePosition);
    }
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
        return TRUE;
    case WM_COMMAND:
        // Once the close has begun, Quit only ends its wait for the file.
        if (wParam == IDC_QUIT && (App.SaveTriesLeft > 0 || App.Ending))
            CloseStatusWindow(window, TRUE);
        else if (wParam == IDC_QUIT)
            QuitCommand();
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
