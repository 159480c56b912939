// The waits that follow their states' rules and may never end, and the one line each
// says about itself: once, on standard error and in the trace (platform/reason.h), what
// it is waiting for and what to check. The status window keeps its own texts.
//
//   the wake       no answer to "ATZ" for WAKE_TRIES_BEFORE_NOTE tries
//   the init       an empty OK text, which nothing matches: said at the first try; an
//                  Init that the modem has not answered with the OK text for
//                  INIT_TRIES_BEFORE_NOTE tries, with what it answered
//   the dial       a dial timeout, which redials without using up a retry: said at the
//                  first one (and apart, the first dial command that did not go out:
//                  the port took nothing, output held by flow control); a negative
//                  Dial timeout, which runs no countdown: said at the first dial
//   the script     a login step that has waited STEP_TICKS_BEFORE_NOTE ticks for its
//                  text: said once for each step that waits
//
// The states call these at their own moments and say what they know; what the note
// names (the port, the login step and its texts) is asked of the module that keeps it.
// The tick counts the script's wait.
#pragma once

#include "platform/types.h"

constexpr int16_t WAKE_TRIES_BEFORE_NOTE = 10;
constexpr int16_t INIT_TRIES_BEFORE_NOTE = 10;
constexpr int16_t STEP_TICKS_BEFORE_NOTE = 120;   // 60 s of half-second ticks

struct WaitState {
    int16_t WakeTries = 0;       // "ATZ" sent so far
    uint16_t OkNoted = 0;        // the empty OK text has been named
    int16_t InitTries = 0;       // Init sent so far
    uint16_t TimeoutNoted = 0;   // a dial timeout has been named
    uint16_t HeldNoted = 0;      // a dial command held back by flow control has been named
    uint16_t EndlessNoted = 0;   // a dial without a countdown has been named
    int16_t StepTicks = -1;      // ticks the current login step has waited; -1: none waits
};
extern WaitState Waits;

// The wake state sends "ATZ" again: counts the try, and names the port at the last one
// before the note.
void CountWakeTry();
// The initialise state has loaded `ok`, its OK text: an empty one is named.
void NoteIfOkEmpty(const char* ok);
// The initialise state has sent `init` again, waiting for `ok`: counts the try, and says
// at the last one before the note what the modem answered instead.
void CountInitTry(const char* init, const char* ok);
// The dial state is about to dial `number` (what follows the prefix) with the countdown
// of `timeout` seconds, after a dial whose countdown ran out with no result; `held`: that
// dial command did not go out (the port took nothing).
void NoteDialTimeout(const char* number, int16_t timeout, int16_t held);
// The dial state dials with a negative `timeout`: no countdown runs.
void NoteEndlessDial(int16_t timeout);
// A login step begins to wait for its texts, or has had one of them.
void StartStepWait();
void EndStepWait();
// Each tick that is worked off, before its handler: counts the login step's wait.
void CountStepWait();
