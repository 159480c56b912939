// Traffic on the open port: whether input is waiting, single-byte reads, block and line
// sends, the response matcher and the device hang-up of the status window's close.
//
// A send gives up when the port takes nothing within its stall; a line whose text was
// cut that way gets no line end. The device hang-up also drops DTR before its close, the
// program's last, and the port layer keeps it low for a moment.
//
// The matcher looks for up to RESPONSE_SLOTS texts (ResponseSlots) in the input, one
// byte at a time; the states that load the slots name them (sequencer/modem.h,
// sequencer/script.h). MatchProgress[i] counts how many leading characters of slot i have been seen in a
// row; a mismatch sets it back to 0 and the byte is not tried again as a new start. All
// sixteen counters are cleared at the first call and after every full match, never
// otherwise, so a text split over several calls still matches. 0xFFFF in the first
// counter means "not yet cleared".
#pragma once

#include "platform/types.h"
#include "serial/response_slots.h"

// Progress counters: one per slot, and more that belong to no slot and are only cleared.
constexpr int16_t MATCH_COUNTERS = 16;
// The first counter's value before the first clearing.
constexpr uint16_t MATCH_NOT_CLEARED = 0xFFFF;
// While asked to (the modem's initialisation, whose answers hold no secret), the matcher
// keeps the last bytes it has taken since its last full match: what a wait saw instead
// of its text, for the notes of the waits.
constexpr int16_t RECENT_INPUT_SIZE = 40;

// What MatchResponses returns when `slot` has just been completed (0: no slot), and the
// slot that a result names.
constexpr int16_t SlotMatched(int16_t slot) { return static_cast<int16_t>(slot + 1); }
constexpr int16_t MatchedSlot(int16_t result) { return static_cast<int16_t>(result - 1); }

struct LineState {
    char ResponseSlots[RESPONSE_SLOTS][RESPONSE_TEXT_SIZE] = {};
    uint16_t MatchProgress[MATCH_COUNTERS] = {MATCH_NOT_CLEARED};
    uint16_t KeepsInput = 0;
    char RecentInput[RECENT_INPUT_SIZE] = {};
    uint16_t SendGaveUp = 0;   // the last send gave up: the port took nothing in its stall
};
extern LineState Line;

int16_t InputWaiting();
BYTE ReadChar();
void SendBlock(const char* bytes, int16_t count);
void SendLine(const char* text);
int16_t MatchResponses(int16_t count);
// Keeping the input on or off (off forgets it); the input kept since the last full match
// (its last RECENT_INPUT_SIZE - 1 bytes, zero bytes left out) into out, and forgotten;
// and whether the last send gave up with the port open.
void KeepInput(int16_t on);
void TakeRecentInput(char* out, int16_t size);
int16_t LastSendGaveUp();
void DeviceHangup();
