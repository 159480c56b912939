// A Hayes-style modem and the host behind its line, in virtual time.
//
// The engine does no I/O and reads no clock. The caller hands it the bytes that the
// dialer wrote (Receive) and the time in milliseconds, lets time pass (Advance) and
// collects the bytes that are due (TakeOutput). NextEventMs says when something will
// change next, so a caller can sleep until then; nothing happens between events. Times
// only move forward: an earlier time than one already seen counts as that one.
//
// Command mode. Received bytes are echoed while echo is on, except LF, which is ignored
// altogether. CR ends a command line; the command starts at the first "AT" in the line
// (either case) and whatever stands before it is line noise, so "+++ATH" CR, as a dialer
// sends it on close, hangs up like "ATH". A line without "AT" (two blanks, say) gets no
// answer. Blanks inside a command are ignored. A line is checked whole before anything
// in it takes effect: one unknown command answers ERROR and changes nothing. Known:
//   E0 E1  V0 V1  Q0 Q1  L0-3  M0-3  X0-4  &C0-1  &D0-3  &F  Sn=v   settings
//   I I0-9 the identity text (Identity) as a line of its own, then OK
//   Z      settings back to the configured ones, and a standing call hung up
//   H H0   hang up
//   O      back online to a standing call (answers its CONNECT text again)
//   D      dial: the rest of the line is the number, an optional T or P first;
//          only its digits are used to look the number up
// Results are "\r\nOK\r\n" and the like, or "0\r" and the like after V0, none after Q1.
//
// Dialling. The configured result for the number comes ConnectDelay after the CR (the
// answer delay does not add to it). Until then any byte but LF aborts the dial, as a key
// does on a real modem: "NO CARRIER" follows and the byte is dropped. "CONNECT ..." goes
// online; "NONE" answers nothing and the modem is ready again.
//
// Online. Bytes go to the host, not to the command parser. The escape to command mode is
// a guard time of silence, "+++" with less than a guard time between the plus signs, and
// a guard time of silence; then "\r\nOK\r\n" and command mode with the call still up, so
// that ATH hangs up (the host starts over) and ATO goes back online. Plus signs that
// might be an escape are held back from the host until it is clear they are not, then
// passed on in order; plus signs of a true escape never reach the host.
//
// Escape without guard. With escapeWithoutGuard set, "+++" directly followed by a
// command line ("+++ATH" CR) leaves online mode and runs that command at once, whatever
// the timing, as many modem emulators do; a dialer that closes its port with "+++ATH"
// then really hangs up. Unset (the default), such a line is data to the host, as on a
// modem that insists on the guard times.
//
// The host. After CONNECT it sends its banner and the prompt of step 0. A line from the
// dialer (ended by CR or LF; LF right after CR is ignored) answers the current step: it
// matches when it equals the step's expected answer, or when that is empty. A match
// moves on and sends the next prompt, or the welcome text after the last step; from
// then on the host ignores what it gets. A mismatch sends the refusal text, and the
// host starts again at step 0 with its first prompt.
//
// Timing of output. Every answer (results, host texts) starts answerDelayMs after the
// byte that caused it; echo goes out at once. With pieceSize set, a text goes out in
// pieces of that many bytes, pieceGapMs apart. Output keeps its order: nothing overtakes
// bytes already waiting.
//
// Line signals. The engine keeps the &C and &D settings (dcdMode, dtrMode at the start
// and after Z and &F). Carrier says what DCD shows: always on with &C0, with &C1 only
// while a call stands. DtrChanged tells the engine of the DTR the dialer drives; on its
// drop, &D0 does nothing, &D1 leaves a standing call for command mode ("OK"), &D2 hangs
// up ("NO CARRIER"; a dial under way ends the same way), &D3 does that and resets the
// settings as Z does. The caller carries the lines; the engine has none of its own.
//
// LoadConfig reads an INI file through the profile functions; examples/modemsim.ini
// explains each key. Texts there take \r \n \t \\ \" and \xNN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace modemsim {

constexpr int64_t NEVER = std::numeric_limits<int64_t>::max();

struct NumberResult {
    std::string number;   // digits only
    std::string result;   // "CONNECT <rate>", "BUSY", "NO CARRIER", "NO DIAL TONE", "ERROR", "NONE"
};

struct HostStep {
    std::string prompt;
    std::string expect;   // a line without its line end; empty accepts any line
};

struct Config {
    bool echo = true;
    bool verbose = true;
    int64_t answerDelayMs = 0;
    size_t pieceSize = 0;   // 0: each text in one piece
    int64_t pieceGapMs = 0;
    int64_t guardMs = 1000;
    bool escapeWithoutGuard = false;
    std::string identity = "Velmora modemsim";
    int dcdMode = 1;   // &C
    int dtrMode = 2;   // &D

    int64_t connectDelayMs = 0;
    std::vector<NumberResult> numbers;
    std::string defaultResult = "NO CARRIER";

    std::string banner;
    std::vector<HostStep> steps;
    std::string refusal;
    std::string welcome;
    // A file the host sends by ZMODEM after the welcome (the tool runs sz on the line);
    // the engine itself does nothing with it.
    std::string sendFile;
};

// True for the dial results listed above ("CONNECT" alone included).
bool IsDialResult(std::string_view text);

// Reads the file into out, starting from a default Config. On failure out is left as
// it was and error says what was wrong (the key, or the file that cannot be read).
bool LoadConfig(const char* iniPath, Config& out, std::string& error);

enum class Mode { Command, Dialing, Online };

struct Event {
    int64_t ms;
    std::string text;   // "dial 5551234: CONNECT 33600", "escape", "hang up", ...
};

class Engine {
public:
    explicit Engine(Config config);

    void Receive(int64_t nowMs, std::string_view bytes);
    void Advance(int64_t nowMs);
    std::string TakeOutput(int64_t nowMs);
    int64_t NextEventMs() const;

    Mode GetMode() const { return mode_; }
    bool OffHook() const { return mode_ == Mode::Dialing || callUp_; }
    bool EchoOn() const { return echo_; }
    // DCD as the modem drives it.
    bool Carrier() const { return dcdMode_ == 0 || callUp_; }
    int DtrMode() const { return dtrMode_; }
    void DtrChanged(int64_t nowMs, bool high);
    // Index of the step whose answer the host waits for; the number of steps once the
    // welcome text has been sent.
    size_t HostStep() const { return hostStep_; }
    // What the host has of its current, unfinished line.
    const std::string& HostLine() const { return hostLine_; }
    // Mode changes, dials and host steps since the last call, for the tool's log.
    std::vector<Event> TakeEvents();

private:
    struct Piece {
        int64_t dueMs;
        std::string bytes;
    };

    void ProcessDue(int64_t nowMs);
    void FinishDial(int64_t atMs);
    void FinishEscape(int64_t atMs);
    void CommandByte(int64_t t, char b);
    void ExecuteLine(int64_t t, std::string_view line);
    void OnlineByte(int64_t t, char b);
    void FlushHeld(int64_t t);
    void ClearEscape();
    void HostByte(int64_t t, char b);
    void HostLineDone(int64_t t);
    void HostGreet(int64_t t);
    void GoOnline(int64_t t);
    void HangUp(int64_t t);
    void Result(int64_t t, std::string_view text, int code);
    void Send(int64_t t, std::string_view text);
    void Note(int64_t t, std::string text);
    int64_t EscapeDueMs() const;

    Config cfg_;
    int64_t now_ = std::numeric_limits<int64_t>::min();

    Mode mode_ = Mode::Command;
    bool callUp_ = false;
    bool echo_;
    bool verbose_;
    bool quiet_ = false;
    int dcdMode_;
    int dtrMode_;
    bool dtrHigh_ = false;
    std::string cmdLine_;
    bool cmdOverflow_ = false;

    int64_t dialEndMs_ = NEVER;
    std::string dialNumber_;
    std::string dialResult_;
    std::string connectText_;

    // Escape detection while online.
    int64_t lastRxMs_ = 0;
    int pluses_ = 0;
    bool guardBefore_ = false;
    int64_t lastPlusMs_ = 0;
    int commandAfterPluses_ = 0;   // 1: "+++A" seen, 2: "+++AT" seen
    std::string held_;

    size_t hostStep_ = 0;
    bool hostDone_ = false;
    std::string hostLine_;
    bool hostAfterCr_ = false;

    std::deque<Piece> out_;
    int64_t lastDueMs_ = std::numeric_limits<int64_t>::min();
    std::vector<Event> events_;
};

}   // namespace modemsim
