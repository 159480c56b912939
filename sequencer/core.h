// The call sequencer: a half-second tick that moves a countdown on and calls the current
// state's handler at most once, with EV_EXPIRED on the tick on which the countdown runs
// out, otherwise with EV_INPUT when input is waiting. The handlers move CallState on
// themselves; only the Quit command sends a call elsewhere, to the hang-up state.
//
// TimeoutCount counts half-second ticks; negative means no countdown runs. A tick that
// arrives while an earlier one is still being worked off (inside the prompt dialog or a
// message box) does nothing at all and is not made up (InTick).
#pragma once

#include "platform/types.h"
#include "sequencer/wait_limits.h"

constexpr int16_t EV_EXPIRED = 0;
constexpr int16_t EV_INPUT = 1;

struct SequencerState {
    int16_t CallState = 0;
    int16_t TimeoutCount = 0;
    int16_t RetriesLeft = 0;
    uint16_t InTick = 0;
};
extern SequencerState Sequencer;

using StateHandler = void (*)(int16_t event);
extern const StateHandler StateTable[6];

void SetTimeout(int16_t seconds);
int16_t TickTimeout();
void SetRetries(int16_t count);
void SequencerTick();
void QuitCommand();
// Whether the call is in the login script's state.
int16_t InLoginScript();

// Before each tick: when the device says the line is gone, the call ends here
// (sequencer/modem.cpp); 1 then, and the tick does nothing else.
int16_t EndCallOnLostLine();

// The states' handlers.
void DetectModem(int16_t event);
void InitModem(int16_t event);
void DialHost(int16_t event);
void RunScript(int16_t event);
void LaunchPrograms(int16_t event);
void HangUp(int16_t event);
