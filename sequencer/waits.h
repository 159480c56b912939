// The waits that follow their states' rules and may never end, and the one line each
// says about itself: once, on standard error and in the trace (platform/reason.h), what
// it is waiting for and what to check. The status window keeps its own texts.
//
//   the wake       no answer to "ATZ" for WAKE_TRIES_BEFORE_NOTE tries
//   the init       an empty OK text, which nothing matches: said at the first try
//   the dial       a dial timeout, which redials without using up a retry: said at the
//                  first one
//   the script     a login step that has waited STEP_TICKS_BEFORE_NOTE ticks for its
//                  text: said once for each step that waits
//
// The states call these at their own moments; the tick counts the script's wait.
#pragma once

#include "platform/types.h"

constexpr int16_t WAKE_TRIES_BEFORE_NOTE = 10;
constexpr int16_t STEP_TICKS_BEFORE_NOTE = 120;   // 60 s of half-second ticks

struct WaitState {
    int16_t WakeTries = 0;       // "ATZ" sent so far
    uint16_t OkNoted = 0;        // the empty OK text has been named
    uint16_t DialPending = 0;    // a dial command waits for its result
    uint16_t TimeoutNoted = 0;   // a dial timeout has been named
    int16_t StepTicks = -1;      // ticks the current login step has waited; -1: none waits
};
extern WaitState Waits;

// The wake state sends "ATZ" again.
void NoteWakeTry();
// The initialise state has loaded its OK text into slot 0.
void NoteOkText();
// The dial state is about to dial `number` (what follows the prefix) with the countdown
// of `timeout` seconds; a dial was still waiting for its result when this one's turn came.
void NoteDial(const char* number, int16_t timeout);
// The dial state recognised a result (a failure text or the connect text).
void NoteDialResult();
// A login step begins to wait for its texts, or has had one of them.
void NoteStepWaits();
void NoteStepDone();
// Each tick that is worked off, before its handler.
void NoteTick();
