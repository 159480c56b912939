// What the modem states remember between ticks.
#pragma once

#include "platform/types.h"
#include "sequencer/dial_slots.h"

// A call found standing at the start (carrier on before the first wake): not looked for
// yet, DTR dropped to end it, or nothing (more) to do.
enum FoundCall : int16_t { FOUND_NOT_LOOKED, FOUND_DTR_DROPPED, FOUND_NONE };

// Room for the end of the modem's answer to the hang-up command: its longest text, the
// session's no-carrier text, with line ends around it.
constexpr int16_t HANGUP_ANSWER_SIZE = 48;

struct ModemState {
    uint16_t FirstDial = 1;        // the retry limit and the dial responses are not loaded yet
    uint16_t Connected = 0;        // the connect text was seen; chooses the escape at hang-up
    int16_t HangupPhase = 0;       // 1 once the escape text has gone out
    uint16_t Dials = 0;            // dial commands sent, for the reason given when redials run out
    uint16_t AwaitingResult = 0;   // the last dial command has had no result text yet
    uint16_t DialHeld = 0;         // the last dial command did not go out: the port took nothing
    int16_t FoundCall = FOUND_NOT_LOOKED;
    uint16_t HangupSent = 0;   // the hang-up command has gone out: its answer is listened for
    // Carrier has been seen off on this port (before the call, or after a found call's
    // DTR drop): the modem's carrier shows its call, as AT&C1 sets it, and not always on.
    uint16_t CarrierShowsCall = 0;
    // What the modem has said since the hang-up command (its last bytes).
    char HangupAnswer[HANGUP_ANSWER_SIZE] = {};
};
extern ModemState Modem;

// Whether the connect text was seen: a call stands until the hang-up.
int16_t CallConnected();

// For the close that follows the hang-up command: whether the command has gone out on the
// open port; whether the modem has taken it (answered the session's OK text, "OK" when
// that is empty, or its no-carrier text), reading what has come in since; and, when it
// has not, or carrier is still on where the port has modem lines and carrier shows the
// call, a note that the modem may still be online (the run has then failed): 1 when the
// note was given.
int16_t HangupCommandSent();
int16_t HangupTaken();
int16_t NoteHangupNotTaken();
