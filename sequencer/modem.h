// What the modem states remember between ticks.
#pragma once

#include "platform/types.h"

struct ModemState {
    uint16_t FirstDial = 1;    // the retry limit and the dial responses are not loaded yet
    uint16_t Connected = 0;    // the connect text was seen; chooses the escape at hang-up
    int16_t HangupPhase = 0;   // 1 once the escape text has gone out
    uint16_t Dials = 0;        // dial commands sent, for the reason given when redials run out
};
extern ModemState Modem;
