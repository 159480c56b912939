// Traffic on the open port: whether input is waiting, single-byte reads, block and line
// sends, the response matcher and the device hang-up of the status window's close.
//
// A send gives up when the port takes nothing within its stall; a line whose text was
// cut that way gets no line end. The device hang-up also drops DTR before its close, the
// program's last, and the port layer keeps it low for a moment.
//
// The matcher looks for up to five texts (ResponseSlots) in the input, one byte at a
// time. MatchProgress[i] counts how many leading characters of slot i have been seen in a
// row; a mismatch sets it back to 0 and the byte is not tried again as a new start. All
// sixteen counters are cleared at the first call and after every full match, never
// otherwise, so a text split over several calls still matches. 0xFFFF in the first
// counter means "not yet cleared".
#pragma once

#include "platform/types.h"

struct LineState {
    char ResponseSlots[5][20] = {};
    uint16_t MatchProgress[16] = {0xFFFF};
};
extern LineState Line;

int16_t InputWaiting();
BYTE ReadChar();
void SendBlock(const char* bytes, int16_t count);
void SendLine(const char* text);
int16_t MatchResponses(int16_t count);
void DeviceHangup();
