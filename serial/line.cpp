#include "serial/line.h"

#include <cstring>
#include <random>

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

static void EndPromptLine();

void SendLine(const char* text) {
    EndPromptLine();
    // A cut text gets no line end: the modem would act on a cut dial string or answer.
    if (SendBytes(text, static_cast<int16_t>(std::strlen(text)))) SendBlock("\r\n", 2);
}

void KeepLastByte(char* text, size_t size, char byte) {
    // A zero byte would end the text.
    if (byte == '\0') return;
    size_t n = std::strlen(text);
    if (n == size - 1) {
        std::memmove(text, text + 1, n - 1);
        --n;
    }
    text[n] = byte;
    text[n + 1] = '\0';
}

static void KeepRecent(char byte) {
    if (Line.KeepsInput) KeepLastByte(Line.RecentInput, sizeof Line.RecentInput, byte);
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

enum HostLineSkip : uint16_t { SKIP_NONE, SKIP_TO_LINE_END, SKIP_AFTER_ESCAPE, SKIP_SEQUENCE };

void KeepHostLines() {
    Line.KeepsHostLines = 1;
    Line.HostLineState = SKIP_TO_LINE_END;
    Line.HostLine[0] = '\0';
    Line.HostLastLine[0] = '\0';
}

static void EndHostLine() {
    if (!Line.KeepsHostLines) return;
    if (Line.HostLine[std::strspn(Line.HostLine, " \t")] != '\0')
        std::memcpy(Line.HostLastLine, Line.HostLine, HOST_LINE_SIZE);
    Line.HostLine[0] = '\0';
}

static void BlankEchoedSecret();

static void KeepHostByte(char byte) {
    if (!Line.KeepsHostLines) return;
    const auto c = static_cast<unsigned char>(byte);
    if (c == '\r' || c == '\n') {
        if (Line.HostLineState == SKIP_TO_LINE_END)
            Line.HostLine[0] = '\0';
        else
            EndHostLine();
        Line.HostLineState = SKIP_NONE;
        return;
    }
    switch (Line.HostLineState) {
    case SKIP_TO_LINE_END: return;
    case SKIP_AFTER_ESCAPE:   // ESC [ starts a sequence; ESC and one more byte otherwise
        Line.HostLineState = c == '[' ? SKIP_SEQUENCE : SKIP_NONE;
        return;
    case SKIP_SEQUENCE:   // its parameters, up to its final byte
        if (c >= 0x40 && c <= 0x7E) Line.HostLineState = SKIP_NONE;
        return;
    default: break;
    }
    if (c == 0x1B) {
        Line.HostLineState = SKIP_AFTER_ESCAPE;
    } else if (c == 0x08 || c == 0x7F) {
        const size_t n = std::strlen(Line.HostLine);
        if (n > 0) Line.HostLine[n - 1] = '\0';
    } else if (c >= 0x20) {
        KeepLastByte(Line.HostLine, sizeof Line.HostLine, byte);
        BlankEchoedSecret();
    }
}

static uint64_t RandomSalt() {
    std::random_device random;
    return (uint64_t{random()} << 32 | random()) | 1;
}

// An answer ends the host's line when the line ends as a prompt does ("Password: "), as
// the host's terminal would show it: the prompt answered is a line of its own. A line
// that the script's text matched in its middle ("Welcome" of "Welcome to Test BBS")
// goes on.
static void EndPromptLine() {
    const size_t n = std::strlen(Line.HostLine);
    if (n > 0 && std::strchr(" \t:?>", Line.HostLine[n - 1]) != nullptr) EndHostLine();
}

// FNV-1a over the salt and the bytes: enough to find an echo, and no copy of the answer.
static uint64_t SecretHash(const char* bytes, size_t count) {
    uint64_t h = 0xcbf29ce484222325ULL ^ Line.SecretSalt;
    for (size_t i = 0; i < count; ++i) {
        h ^= static_cast<unsigned char>(bytes[i]);
        h *= 0x100000001b3ULL;
    }
    return h;
}

void HideInHostLines(const char* answer) {
    const size_t length = std::strlen(answer);
    if (length < 2 || length >= static_cast<size_t>(HOST_LINE_SIZE)) return;
    if (Line.SecretSalt == 0) Line.SecretSalt = RandomSalt();
    std::memmove(&Line.Secrets[1], &Line.Secrets[0], sizeof Line.Secrets - sizeof Line.Secrets[0]);
    Line.Secrets[0] = {static_cast<uint16_t>(length), SecretHash(answer, length)};
}

void TakeWaitingInput() {
    while (InputWaiting()) KeepHostByte(static_cast<char>(ReadChar()));
}

// An echoed answer is blanked as its last byte arrives, so that it is never kept here.
static void BlankEchoedSecret() {
    const size_t n = std::strlen(Line.HostLine);
    for (const auto& secret : Line.Secrets) {
        if (secret.length == 0 || secret.length > n) continue;
        char* at = Line.HostLine + n - secret.length;
        if (SecretHash(at, secret.length) == secret.hash) std::memset(at, '*', secret.length);
    }
}

void HostLastWords(char* out, int16_t size) {
    char words[HOST_LINE_SIZE];
    const char* line = Line.HostLastLine[0] != '\0' ? Line.HostLastLine : Line.HostLine;
    std::memcpy(words, line, HOST_LINE_SIZE);
    // Blanks at either end say nothing ("Password: " is "Password:").
    char* start = words + std::strspn(words, " \t");
    size_t n = std::strlen(start);
    while (n > 0 && (start[n - 1] == ' ' || start[n - 1] == '\t')) start[--n] = '\0';
    wsprintf(out, size, "%s", start);
}

int16_t MatchResponses(int16_t count) {
    if (Line.MatchProgress[0] == MATCH_NOT_CLEARED)
        std::memset(Line.MatchProgress, 0, sizeof Line.MatchProgress);
    while (InputWaiting()) {
        char byte = static_cast<char>(ReadChar());
        KeepRecent(byte);
        KeepHostByte(byte);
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

void SendDeviceHangupLine() {
    char text[80];
    GetSessionString("Device", "Hangup", "+++ATH", text, sizeof text);
    SendLine(text);
}

void EndDeviceHangup() {
    // This close is final. A modem that took the line above as data (it goes out without
    // a guard time) still hangs up on DTR, which the port layer holds low for a moment.
    if (Port.PortOpen) EscapeCommFunction(Id(), CLRDTR);
    ClosePort();
    CallEnded();
}

void DeviceHangup() {
    SendDeviceHangupLine();
    EndDeviceHangup();
}
