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

#include <cstddef>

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

// From the connection on, the matcher also keeps the host's last lines for the hand-over
// (what a refusal said when the script could not tell one): the line being received and
// the last one ended, by the host's line end or by an answer to a line that ends as a
// prompt does (in a blank, ':', '?' or '>'), a line of blanks not counting; printable characters only (control sequences, CR and LF are not
// kept; a backspace takes the character before it back), the end of a longer line. The
// answers the user must not see again (those the trace masks) are kept only as their
// length and a salted hash, so that their echo in those lines is blanked ('*') as its
// last byte arrives and is never kept; answers of one character are not looked for, since every such character of
// a line would go.
constexpr int16_t HOST_LINE_SIZE = 80;
constexpr int16_t KEPT_SECRETS = 4;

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
    uint16_t KeepsHostLines = 0;
    uint16_t HostLineState = 0;   // the line's skip: to its end, or through a control sequence
    char HostLine[HOST_LINE_SIZE] = {};
    char HostLastLine[HOST_LINE_SIZE] = {};
    struct KeptSecret {
        uint16_t length = 0;
        uint64_t hash = 0;
    } Secrets[KEPT_SECRETS];
    uint64_t SecretSalt = 0;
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
// byte put at the end of the text in a buffer of size bytes, its first byte dropped when
// the buffer is full; a zero byte is not kept (it would end the text).
void KeepLastByte(char* text, size_t size, char byte);
// At the connection: the host's lines are kept from the next line on (the rest of this
// one is the modem's connect text).
void KeepHostLines();
// An answer whose echo is blanked in the host's lines.
void HideInHostLines(const char* answer);
// The waiting input taken into the host's lines and dropped, as the port's close would
// drop it: for the hand-over.
void TakeWaitingInput();
// The host's last words: the last line ended, or the line being received when none has
// ended since the connection, into out (cut to size - 1).
void HostLastWords(char* out, int16_t size);
void DeviceHangup();
// Its two halves, for a close that listens to the modem in between: the session's
// closing line sent; then DTR dropped and the port closed.
void SendDeviceHangupLine();
void EndDeviceHangup();
