// The status window's close: the position and the statistics written back as one
// rewrite, the line hung up, the dialog ended. When another program holds the session
// file's lock, the close waits for it with the window answering, trying again on
// TIMER_SAVE every half-second for at most 30 s; a second close request (or Quit) ends
// that wait at once. Whatever cannot be written is said on standard error and, while
// there is a display and the close was not a signal's, in a box, and the run is marked
// failed (status 1): a signal never waits for a person.
//
// After the hand-over the close first hangs up as Quit does, through the hang-up state,
// when nothing else holds the line; when a program does, the call is left to it.
//
// After the hang-up command, the close sends its closing line and then listens to the
// modem, on TIMER_HANGUP every HANGUP_LOOK_MS for at most HANGUP_LISTEN_MS, before it
// drops DTR and closes the port: a modem that answers neither OK nor NO CARRIER, or
// keeps carrier on, may still be online, which a note says (and the run has failed).
//
// Index:
//   CloseStatusWindow(window, display, bySignal)
//                                       a close request: the window manager's, a
//                                       signal's (bySignal) or the hang-up's (display
//                                       TRUE), or the end of the session's (FALSE: no
//                                       display to ask or show on)
//   RetryWriteBack(window)              TIMER_SAVE: another try at the file
//   ListenToHangup(window)              TIMER_HANGUP: another look at the modem's answer
//   CloseHasBegun()                     whether a close request has been taken: Quit
//                                       then no longer starts the hang-up
//   GiveUpLockWait(window, withBox)     Quit during the wait: the wait ends, and says
//                                       what was not saved (in a box too when withBox)
#pragma once

#include "platform/types.h"

// A modem answers a hang-up within a second or so; the close waits no longer than a
// modem's own slowest, and the window answers meanwhile.
constexpr int16_t HANGUP_LOOK_MS = 250;
constexpr int16_t HANGUP_LISTEN_MS = 2000;

struct CloseState {
    // Tries left on TIMER_SAVE while another program holds the file's lock; 0: no wait.
    int16_t LockTriesLeft = 0;
    // The dialog has been ended (the file written, or why not said): later requests,
    // asked from inside the close's own box, find nothing to do.
    BOOL Ended = FALSE;
    // The box that says what was not saved is up, waiting for its OK.
    BOOL BoxShown = FALSE;
    // A signal has asked for the close: no box from now on.
    BOOL Unattended = FALSE;
    // The close has looked at the call the programs were given: hung it up first through
    // the hang-up state, or left it to a program.
    BOOL HangUpAsked = FALSE;
    // The window's top-left corner at the close with a display, kept for the tries on
    // TIMER_SAVE.
    int16_t Left = 0;
    int16_t Top = 0;
    // Looks left on TIMER_HANGUP at the answer to the hang-up command; 0: none awaited.
    int16_t ListenLooksLeft = 0;
    // Whether the write-back reached the file, for the end of the close after the answer.
    int16_t Saved = 0;
};
extern CloseState Closing;

void CloseStatusWindow(HWND window, BOOL display, BOOL bySignal);
void RetryWriteBack(HWND window);
void ListenToHangup(HWND window);
BOOL CloseHasBegun();
void GiveUpLockWait(HWND window, BOOL withBox);
