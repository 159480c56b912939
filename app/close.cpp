#include "app/close.h"

#include <string>

#include "platform/exec.h"
#include "platform/reason.h"
#include "platform/windows.h"
#include "sequencer/core.h"
#include "sequencer/modem.h"
#include "serial/line.h"
#include "serial/port.h"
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

// The position (with a display only: without one it cannot be asked) and the statistics
// as one rewrite: 1 when it reached the file. With a display, a lock that another program
// holds fails the batch at once, before anything is read, so that no read waits for that
// lock either (the close waits on TIMER_SAVE); without one the batch waits in place.
static int16_t WriteBack(BOOL display) {
    SessionBatch batch(!display);
    if (!batch.Held()) return 0;
    if (display) {
        PutSessionInt("Window", "XPosition", Closing.Left);
        PutSessionInt("Window", "YPosition", Closing.Top);
    }
    SaveStatistics();
    return batch.Commit();
}

static void EndClosed() {
    Closing.Ended = TRUE;
    EndDialog(App.MainWindow, 0);
}

// The box only when someone may be there to press its OK: a close that a signal asked
// for ends at once, with the reason on standard error alone.
static void EndUnsaved(BOOL display) {
    Closing.Ended = TRUE;
    std::string text = "The call statistics could not be saved to ";
    text += Session.SessionPath;
    text += ": ";
    text += SessionWriteFailure();
    ReportReason(text.c_str());
    MarkRunFailed();
    if (display && !Closing.Unattended) {
        Closing.BoxShown = TRUE;
        MessageBox(nullptr, text.c_str(), "Trouble", MB_ICONSTOP);
        Closing.BoxShown = FALSE;
    }
    EndDialog(App.MainWindow, 0);
}

static void StopLockWait(HWND window) {
    KillTimer(window, TIMER_SAVE);
    Closing.LockTriesLeft = 0;
}

void RetryWriteBack(HWND window) {
    if (WriteBack(TRUE)) {
        StopLockWait(window);
        EndClosed();
    } else if (!SessionWriteMayRetry() || --Closing.LockTriesLeft <= 0) {
        StopLockWait(window);
        EndUnsaved(TRUE);
    }
}

BOOL CloseHasBegun() {
    return Closing.LockTriesLeft > 0 || Closing.ListenLooksLeft > 0 || Closing.Ended;
}

void GiveUpLockWait(HWND window, BOOL withBox) {
    if (Closing.LockTriesLeft <= 0) return;
    StopLockWait(window);
    EndUnsaved(withBox);
}

// The end of the close once the line has been hung up: the dialog ended, the wait for
// another program's lock on the file begun, or what could not be saved said.
static void EndAfterHangup(HWND window, BOOL display, int16_t saved) {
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

// The modem has answered, or has had its time, or another close request will not wait:
// what it has said is judged, and DTR drops as at every final close. display: as the
// close request that ends the listening gives it (a timer's look has the window).
static void EndListening(HWND window, BOOL display) {
    KillTimer(window, TIMER_HANGUP);
    Closing.ListenLooksLeft = 0;
    NoteHangupNotTaken();
    EndDeviceHangup();
    EndAfterHangup(window, display, Closing.Saved);
}

void ListenToHangup(HWND window) {
    if (Closing.ListenLooksLeft <= 0) return;
    if (HangupTaken() || --Closing.ListenLooksLeft <= 0) EndListening(window, TRUE);
}

static void LeaveCall(const char* why) {
    char label[PORT_LABEL_SIZE];
    GetPortLabel(label, sizeof label);
    std::string port = label;
    // "COM1:" is the session's spelling of COM1.
    if (!port.empty() && port.back() == ':') port.pop_back();
    std::string text = "the call stays up on ";
    text += port;
    text += ": ";
    text += why;
    ReportNote(text.c_str());
}

// After the hand-over the port is the programs' and the call stands. When nothing else
// holds the line (no program of [Execute] still runs, no other program holds the port or
// has it open) the close takes the port back and hangs up as Quit does: the hang-up state
// sends the escape, waits its guard time, sends the hang-up command and then the close
// again.
// Otherwise the call is the program's, and standard error says which. Without a display
// (it went away: the close runs on the way out of the process, where no timer runs and a
// port is not opened again) the call is left as it stands. TRUE when the hang-up state
// now runs.
static BOOL HangUpFirst(BOOL display) {
    if (!display || !CallConnected() || PortIsOpen()) return FALSE;
    char holder[80];
    if (GetRunningPrograms(holder, sizeof holder) > 0) {
        std::string why = holder;
        why += ", started from [Execute], still runs";
        LeaveCall(why.c_str());
        return FALSE;
    }
    if (PortHeldElsewhere(holder, sizeof holder)) {
        std::string why = holder;
        why += " holds the port";
        LeaveCall(why.c_str());
        return FALSE;
    }
    if (!TakePortBack()) return FALSE;
    QuitCommand();
    return TRUE;
}

// Without a display (the end of the session) the position cannot be asked, the
// statistics and the hang-up still count, and the program ends right after, so the write
// waits for a lock in place. The line is hung up before any wait, so that no call stays
// up for a file.
void CloseStatusWindow(HWND window, BOOL display, BOOL bySignal) {
    if (bySignal) Closing.Unattended = TRUE;
    // Asked again from inside the close's own box: a signal ends the box, which nobody
    // may be there to answer (the dialog's end takes it along).
    if (Closing.Ended) {
        if (bySignal && Closing.BoxShown) EndDialog(App.MainWindow, 0);
        return;
    }
    if (Closing.ListenLooksLeft > 0) {   // asked again while listening to the modem
        EndListening(window, display);
        return;
    }
    if (Closing.LockTriesLeft > 0) {   // asked again while waiting for the file
        GiveUpLockWait(window, display);
        return;
    }
    if (!Closing.HangUpAsked) {
        Closing.HangUpAsked = TRUE;
        if (HangUpFirst(display)) return;
    }
    if (display) {
        RECT r{};
        GetWindowRect(window, &r);
        Closing.Left = static_cast<int16_t>(r.left);
        Closing.Top = static_cast<int16_t>(r.top);
    }
    KillTimer(window, TIMER_TICK);
    KillTimer(window, TIMER_CLOCK);
    int16_t saved = WriteBack(display);
    // After the hang-up command the modem's answer says whether it took it. Without a
    // display no timer runs: the line is hung up as it is.
    if (display && HangupCommandSent()) {
        SendDeviceHangupLine();
        Closing.Saved = saved;
        Closing.ListenLooksLeft = HANGUP_LISTEN_MS / HANGUP_LOOK_MS;
        SetTimer(window, TIMER_HANGUP, HANGUP_LOOK_MS, nullptr);
        return;
    }
    DeviceHangup();
    EndAfterHangup(window, display, saved);
}
