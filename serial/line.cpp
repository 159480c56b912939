#include "serial/line.h"

#include <cstring>

#include "platform/comm.h"
#include "platform/standing_call.h"
#include "platform/windows.h"
#include "serial/port.h"
#include "session/session.h"

LineState Line;

static int16_t Id() { return static_cast<int16_t>(Port.PortId); }

int16_t InputWaiting() {
    COMSTAT stat{};
    GetCommError(Id(), &stat);
    return (stat.cbInQue != 0 && Port.PortOpen) ? 1 : 0;
}

BYTE ReadChar() {
    BYTE byte = 0;
    if (ReadComm(Id(), &byte, 1) <= 0) {
        COMSTAT stat{};
        GetCommError(Id(), &stat);
    }
    return byte;
}

// SendBlock's loop; 1 when every byte went out, 0 when it gave up.
static int16_t SendBytes(const char* bytes, int16_t count) {
    // With the port closed (after the launch, or a failed reopen) PortId names no port
    // of ours: nothing is written and the close goes on at once.
    Line.SendGaveUp = 0;
    if (!Port.PortOpen) return 0;
    int16_t left = count;
    while (left > 0) {
        int16_t result = WriteComm(Id(), bytes, left);
        int16_t accepted = result;
        if (result < 0) {
            COMSTAT stat{};
            GetCommError(Id(), &stat);
            accepted = static_cast<int16_t>(-result);
        }
        // The port layer has already waited its bounded stall for room; a port that
        // still takes nothing (CTS held low, modem switched off) must not freeze us.
        if (accepted <= 0) {
            Line.SendGaveUp = 1;
            return 0;
        }
        left = static_cast<int16_t>(left - accepted);
        bytes += accepted;
    }
    return 1;
}

void SendBlock(const char* bytes, int16_t count) { SendBytes(bytes, count); }

void SendLine(const char* text) {
    // A cut text gets no line end: the modem would act on a cut dial string or answer.
    if (SendBytes(text, static_cast<int16_t>(std::strlen(text)))) SendBlock("\r\n", 2);
}

static void KeepRecent(char byte) {
    // A zero byte would end the text.
    if (!Line.KeepsInput || byte == '\0') return;
    size_t n = std::strlen(Line.RecentInput);
    if (n == RECENT_INPUT_SIZE - 1) {
        std::memmove(Line.RecentInput, Line.RecentInput + 1, n - 1);
        --n;
    }
    Line.RecentInput[n] = byte;
    Line.RecentInput[n + 1] = '\0';
}

void KeepInput(int16_t on) {
    Line.KeepsInput = on ? 1 : 0;
    if (!on) Line.RecentInput[0] = '\0';
}

void TakeRecentInput(char* out, int16_t size) {
    wsprintf(out, size, "%s", Line.RecentInput);
    Line.RecentInput[0] = '\0';
}

int16_t LastSendGaveUp() { return Line.SendGaveUp; }

int16_t MatchResponses(int16_t count) {
    if (Line.MatchProgress[0] == MATCH_NOT_CLEARED)
        std::memset(Line.MatchProgress, 0, sizeof Line.MatchProgress);
    while (InputWaiting()) {
        char byte = static_cast<char>(ReadChar());
        KeepRecent(byte);
        for (int16_t i = 0; i < count; ++i) {
            const char* slot = Line.ResponseSlots[i];
            if (slot[0] == '\0') continue;
            if (byte == slot[Line.MatchProgress[i]])
                ++Line.MatchProgress[i];
            else
                Line.MatchProgress[i] = 0;   // the byte is lost to this slot, not retried
            if (slot[Line.MatchProgress[i]] == '\0') {
                std::memset(Line.MatchProgress, 0, sizeof Line.MatchProgress);
                Line.RecentInput[0] = '\0';
                return SlotMatched(i);
            }
        }
    }
    return 0;
}

void DeviceHangup() {
    char text[80];
    GetSessionString("Device", "Hangup", "+++ATH", text, sizeof text);
    SendLine(text);
    // This close is final. A modem that took the line above as data (it goes out without
    // a guard time) still hangs up on DTR, which the port layer holds low for a moment.
    if (Port.PortOpen) EscapeCommFunction(Id(), CLRDTR);
    ClosePort();
    CallEnded();
}
