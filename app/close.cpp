#include "app/close.h"

#include <string>

#include "platform/reason.h"
#include "platform/windows.h"
#include "serial/line.h"
#include "session/session.h"
#include "stats/stats.h"
#include "ui/status_window.h"

CloseState Closing;

// Any program's rewrite of a session file holds the lock for milliseconds, a slow or
// network disk's for a second or two; a lock still held after 30 s belongs to a program
// that is stopped or hung, which more waiting does not cure, and a user who has pressed
// Quit should not watch the window longer. The same 30 s leave a logout's stop timeout
// (90 s by default) time to spare.
constexpr int16_t SAVE_TRIES = 60;   // TIMER_SAVE, 500 ms apart: 30 s

// The position and the statistics as one rewrite: 1 when it reached the file. Without
// wait, a lock that another program holds fails the batch at once, before anything is
// read, so that no read waits for that lock either.
static int16_t WriteBack(BOOL wait) {
    if (!(wait ? BeginSessionBatch() : TrySessionBatch())) {
        CommitSessionBatch();
        return 0;
    }
    if (Closing.DisplayThere) {
        PutSessionInt("Window", "XPosition", Closing.Left);
        PutSessionInt("Window", "YPosition", Closing.Top);
    }
    SaveStatistics();
    return CommitSessionBatch();
}

static void EndClosed() {
    Closing.Ended = TRUE;
    EndDialog(App.MainWindow, 0);
}

static void EndUnsaved(BOOL withBox) {
    Closing.Ended = TRUE;
    std::string text = "The call statistics could not be saved to ";
    text += Session.SessionPath;
    text += ": ";
    text += SessionWriteFailure();
    ReportReason(text.c_str());
    if (withBox) MessageBox(nullptr, text.c_str(), "Trouble", MB_ICONSTOP);
    MarkRunFailed();
    EndDialog(App.MainWindow, 0);
}

static void StopLockWait(HWND window) {
    KillTimer(window, TIMER_SAVE);
    Closing.LockTriesLeft = 0;
}

void RetryWriteBack(HWND window) {
    if (WriteBack(FALSE)) {
        StopLockWait(window);
        EndClosed();
    } else if (!SessionWriteMayRetry() || --Closing.LockTriesLeft <= 0) {
        StopLockWait(window);
        EndUnsaved(TRUE);
    }
}

BOOL CloseHasBegun() { return Closing.LockTriesLeft > 0 || Closing.Ended; }

void GiveUpLockWait(HWND window, BOOL withBox) {
    if (Closing.LockTriesLeft <= 0) return;
    StopLockWait(window);
    EndUnsaved(withBox);
}

// Without a display (the end of the session) the position cannot be asked, the
// statistics and the hang-up still count, and the program ends right after, so the write
// waits for a lock in place. The line is hung up before any wait, so that no call stays
// up for a file.
void CloseStatusWindow(HWND window, BOOL display) {
    // Asked again from inside the close's own box (a signal, the display's end).
    if (Closing.Ended) return;
    if (Closing.LockTriesLeft > 0) {   // asked again while waiting for the file
        GiveUpLockWait(window, display);
        return;
    }
    Closing.DisplayThere = display;
    if (display) {
        RECT r{};
        GetWindowRect(window, &r);
        Closing.Left = static_cast<int16_t>(r.left);
        Closing.Top = static_cast<int16_t>(r.top);
    }
    KillTimer(window, TIMER_TICK);
    KillTimer(window, TIMER_CLOCK);
    int16_t saved = WriteBack(!display);
    DeviceHangup();
    if (saved) {
        EndClosed();
    } else if (display && SessionWriteMayRetry()) {
        Closing.LockTriesLeft = SAVE_TRIES;
        SetDlgItemText(window, IDC_STATUS, "Saving the call statistics...");
        SetTimer(window, TIMER_SAVE, 500, nullptr);
    } else {
        EndUnsaved(display);
    }
}
