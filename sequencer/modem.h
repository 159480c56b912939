// What the modem states remember between ticks.
#pragma once

#include "platform/types.h"
#include "sequencer/dial_slots.h"

// A call found standing at the start (carrier on before the first wake): not looked for
// yet, DTR dropped to end it, or nothing (more) to do.
enum FoundCall : int16_t { FOUND_NOT_LOOKED, FOUND_DTR_DROPPED, FOUND_NONE };

struct ModemState {
    uint16_t FirstDial = 1;        // the retry limit and the dial responses are not loaded yet
    uint16_t Connected = 0;        // the connect text was seen; chooses the escape at hang-up
    int16_t HangupPhase = 0;       // 1 once the escape text has gone out
    uint16_t Dials = 0;            // dial commands sent, for the reason given when redials run out
    uint16_t AwaitingResult = 0;   // the last dial command has had no result text yet
    uint16_t DialHeld = 0;         // the last dial command did not go out: the port took nothing
    int16_t FoundCall = FOUND_NOT_LOOKED;
};
extern ModemState Modem;

// Whether the connect text was seen: a call stands until the hang-up.
int16_t CallConnected();
