/*
 * Plays a modem and the host behind it in virtual time. Receive, TakeOutput and DtrChanged first
 * move the clock and let ProcessDue finish a dial or an escape that has fallen due, and only then
 * do their own work. Receive hands bytes by mode to CommandByte, which gathers a line for
 * ExecuteLine, or to OnlineByte, which holds back possible escapes and passes the rest to
 * HostByte. A successful dial brings the host in through HostGreet. Results, echo and host texts
 * all go through Send into one queue, which TakeOutput drains; cfg_ stays unchanged as the source
 * for resets.
 */
#include "tools/modemsim/hayes.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace modemsim {
namespace {

// Longer command lines and host lines are refused (ERROR) or cut; no real modem takes
// more than a few dozen characters.
constexpr size_t MAX_LINE = 255;

constexpr int CODE_OK = 0, CODE_CONNECT = 1, CODE_NO_CARRIER = 3, CODE_ERROR = 4,
              CODE_NO_DIAL_TONE = 6, CODE_BUSY = 7;

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsPlus(char c) { return c == '+'; }

bool StartsWithConnect(std::string_view text) {
    return text == "CONNECT" || text.substr(0, 8) == "CONNECT ";
}

int ResultCode(std::string_view text) {
    if (StartsWithConnect(text)) return CODE_CONNECT;
    if (text == "BUSY") return CODE_BUSY;
    if (text == "NO DIAL TONE") return CODE_NO_DIAL_TONE;
    if (text == "ERROR") return CODE_ERROR;
    return CODE_NO_CARRIER;
}

std::string DigitsOf(std::string_view text) {
    std::string digits;
    for (char c : text)
        if (IsDigit(c)) digits += c;
    return digits;
}

// The settings a command line changes, applied only when the whole line is valid.
struct LineEffect {
    bool echo = false;
    bool verbose = false;
    bool quiet = false;
    // The call as it would stand at this point of the line: H and Z clear it, so a D later in the
    // same line is allowed and an O is refused.
    bool callUp = false;
    bool hangUp = false;
    bool online = false;
    bool dial = false;
    bool identity = false;
    int dcdMode = 1;
    int dtrMode = 2;
    std::string number;
};

// Reads the decimal number at s[i], if any; at most four digits.
bool ReadNumber(std::string_view s, size_t& i, int& value, bool& present) {
    // A command without a number gets 0, so ATE means ATE0; present tells the two apart for S,
    // which needs a register number. A fifth digit fails, so value stays at 9999 or less.
    value = 0;
    present = false;
    size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) {
        if (++digits > 4) return false;
        value = value * 10 + (s[i] - '0');
        present = true;
        ++i;
    }
    return true;
}

}   // namespace

bool IsDialResult(std::string_view text) {
    return StartsWithConnect(text) || text == "BUSY" || text == "NO CARRIER" ||
           text == "NO DIAL TONE" || text == "ERROR" || text == "NONE";
}

// cfg_ is declared first in the class and so is initialized first; the other members must read it
// and not config, which has been moved from by then.
Engine::Engine(Config config)
    : cfg_(std::move(config)),
      echo_(cfg_.echo),
      verbose_(cfg_.verbose),
      dcdMode_(cfg_.dcdMode),
      dtrMode_(cfg_.dtrMode) {}

void Engine::DtrChanged(int64_t nowMs, bool high) {
    Advance(nowMs);
    const int64_t t = now_;
    // Stores the new level and leaves when it equals the old one; dtrHigh_ starts false, so a
    // first call with low is not a drop.
    if (std::exchange(dtrHigh_, high) == high) return;
    if (high) {
        Note(t, "dtr high");
        return;
    }
    Note(t, "dtr low");
    if (dtrMode_ == 0) return;
    if (dtrMode_ == 1) {
        if (mode_ == Mode::Online) FinishEscape(t);
        return;
    }
    // Taken before the state below is cleared: a drop with neither a dial nor a call under way
    // gets no result.
    const bool ended = mode_ == Mode::Dialing || callUp_;
    if (mode_ == Mode::Dialing) {
        dialEndMs_ = NEVER;
        Note(t, "dial aborted");
    }
    if (callUp_) HangUp(t);
    mode_ = Mode::Command;
    cmdLine_.clear();
    cmdOverflow_ = false;
    // The reset comes before the result, which therefore follows the restored settings: after
    // ATQ1, a drop under &D3 still sends its result.
    if (dtrMode_ == 3) {
        echo_ = cfg_.echo;
        verbose_ = cfg_.verbose;
        quiet_ = false;
        dcdMode_ = cfg_.dcdMode;
        dtrMode_ = cfg_.dtrMode;
    }
    if (ended) Result(t + cfg_.answerDelayMs, "NO CARRIER", CODE_NO_CARRIER);
}

void Engine::Receive(int64_t nowMs, std::string_view bytes) {
    Advance(nowMs);
    const int64_t t = now_;
    for (char b : bytes) {
        // With no connect delay a dial ends at the very time of its CR, before the next
        // byte of the same write.
        ProcessDue(t);
        switch (mode_) {
        case Mode::Command: CommandByte(t, b); break;
        case Mode::Dialing:
            if (b == '\n') break;   // the LF of the dial command's CR LF
            mode_ = Mode::Command;
            dialEndMs_ = NEVER;
            Note(t, "dial aborted");
            Result(t + cfg_.answerDelayMs, "NO CARRIER", CODE_NO_CARRIER);
            break;
        case Mode::Online: OnlineByte(t, b); break;
        }
    }
}

void Engine::Advance(int64_t nowMs) {
    now_ = std::max(now_, nowMs);
    ProcessDue(now_);
}

std::string Engine::TakeOutput(int64_t nowMs) {
    Advance(nowMs);
    std::string bytes;
    while (!out_.empty() && out_.front().dueMs <= now_) {
        bytes += out_.front().bytes;
        out_.pop_front();
    }
    return bytes;
}

int64_t Engine::NextEventMs() const {
    int64_t next = out_.empty() ? NEVER : out_.front().dueMs;
    if (mode_ == Mode::Dialing) next = std::min(next, dialEndMs_);
    return std::min(next, EscapeDueMs());
}

std::vector<Event> Engine::TakeEvents() { return std::exchange(events_, {}); }

// Shared by NextEventMs and ProcessDue, so the time a caller sleeps until is the time at which the
// escape happens. With the last plus sign at 5000 and guardMs 1000 it is 6000; another byte before
// then makes it NEVER.
int64_t Engine::EscapeDueMs() const {
    if (mode_ != Mode::Online || pluses_ != 3 || !guardBefore_ || commandAfterPluses_ != 0)
        return NEVER;
    return lastPlusMs_ + cfg_.guardMs;
}

// Passes on the due time, not the present one, so a late caller still gets right times: a dial due
// at 3000 and handled at 3500 sends its result and banner as of 3000.
void Engine::ProcessDue(int64_t nowMs) {
    if (mode_ == Mode::Dialing && dialEndMs_ <= nowMs) FinishDial(dialEndMs_);
    const int64_t escapeAt = EscapeDueMs();
    if (escapeAt <= nowMs) FinishEscape(escapeAt);
}

void Engine::FinishDial(int64_t atMs) {
    mode_ = Mode::Command;
    dialEndMs_ = NEVER;
    Note(atMs, "dial " + dialNumber_ + ": " + dialResult_);
    if (dialResult_ == "NONE") return;
    Result(atMs, dialResult_, ResultCode(dialResult_));
    if (ResultCode(dialResult_) != CODE_CONNECT) return;
    callUp_ = true;
    connectText_ = dialResult_;
    hostStep_ = 0;
    hostDone_ = false;
    hostLine_.clear();
    hostAfterCr_ = false;
    GoOnline(atMs);
    HostGreet(atMs);
}

// Drops the held plus signs but leaves the host's step and half-typed line alone, so ATO continues
// where the call was left. The guard timer and the &D1 drop both end here.
void Engine::FinishEscape(int64_t atMs) {
    ClearEscape();
    mode_ = Mode::Command;
    cmdLine_.clear();
    cmdOverflow_ = false;
    Note(atMs, "escape: command mode, call up");
    Result(atMs, "OK", CODE_OK);
}

void Engine::GoOnline(int64_t t) {
    mode_ = Mode::Online;
    lastRxMs_ = t;
    ClearEscape();
    Note(t, "online");
}

// Sets no mode and sends no result; both are up to the caller. Output already queued stays in out_
// and is still delivered.
void Engine::HangUp(int64_t t) {
    callUp_ = false;
    hostStep_ = 0;
    hostDone_ = false;
    hostLine_.clear();
    hostAfterCr_ = false;
    ClearEscape();
    Note(t, "hang up");
}

void Engine::CommandByte(int64_t t, char b) {
    if (b == '\n') return;
    // Echoed before the line runs, so the CR of ATE0 is still echoed and the answer comes after
    // it.
    if (echo_) Send(t, std::string_view(&b, 1));
    if (b == '\r') {
        std::string line = std::exchange(cmdLine_, {});
        const bool overflow = std::exchange(cmdOverflow_, false);
        if (overflow)
            Result(t + cfg_.answerDelayMs, "ERROR", CODE_ERROR);
        else
            ExecuteLine(t, line);
        return;
    }
    if (b == '\b') {
        if (!cmdLine_.empty()) cmdLine_.pop_back();
        return;
    }
    // The 256th character marks the whole line as bad, so a cut line is never run; a backspace
    // shortens the text but does not take the mark away.
    if (cmdLine_.size() < MAX_LINE)
        cmdLine_ += b;
    else
        cmdOverflow_ = true;
}

void Engine::ExecuteLine(int64_t t, std::string_view line) {
    size_t at = std::string_view::npos;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (Upper(line[i]) == 'A' && Upper(line[i + 1]) == 'T') {
            at = i;
            break;
        }
    }
    if (at == std::string_view::npos) return;   // no command in it: no answer

    std::string s;
    for (char c : line.substr(at + 2))
        if (c != ' ') s += Upper(c);

    const int64_t answerAt = t + cfg_.answerDelayMs;
    LineEffect e;
    e.echo = echo_;
    e.verbose = verbose_;
    e.quiet = quiet_;
    e.callUp = callUp_;
    e.dcdMode = dcdMode_;
    e.dtrMode = dtrMode_;
    bool valid = true;
    size_t i = 0;
    while (valid && i < s.size()) {
        const char c = s[i++];
        int v = 0;
        bool present = false;
        if (c == 'D') {
            // The dial string takes the rest of the line.
            if (e.callUp) {
                valid = false;
                break;
            }
            e.dial = true;
            e.number = DigitsOf(s.substr(i));
            break;
        }
        if (c == 'O') {
            valid = e.callUp && ReadNumber(s, i, v, present) && v == 0;
            e.online = true;
            break;
        }
        if (c == '&') {
            if (i >= s.size()) {
                valid = false;
                break;
            }
            const char d = s[i++];
            valid = ReadNumber(s, i, v, present);
            if (d == 'F' && v == 0) {
                e.echo = cfg_.echo;
                e.verbose = cfg_.verbose;
                e.quiet = false;
                e.dcdMode = cfg_.dcdMode;
                e.dtrMode = cfg_.dtrMode;
            } else if (d == 'C' && v <= 1) {
                e.dcdMode = v;
            } else if (d == 'D' && v <= 3) {
                e.dtrMode = v;
            } else {
                valid = false;
            }
            continue;
        }
        if (c == 'S') {
            int reg = 0, value = 0;
            // The order of the tests matters: i is checked before s[i++] reads. S7=60 is accepted
            // for its form and range, but the value is kept nowhere.
            valid = ReadNumber(s, i, reg, present) && present && reg <= 255 && i < s.size() &&
                    s[i++] == '=' && ReadNumber(s, i, value, present) && value <= 255;
            continue;
        }
        valid = ReadNumber(s, i, v, present);
        switch (c) {
        case 'E':
            valid = valid && v <= 1;
            e.echo = v == 1;
            break;
        case 'V':
            valid = valid && v <= 1;
            e.verbose = v == 1;
            break;
        case 'Q':
            valid = valid && v <= 1;
            e.quiet = v == 1;
            break;
        case 'L':
        case 'M': valid = valid && v <= 3; break;
        case 'X': valid = valid && v <= 4; break;
        case 'I':
            valid = valid && v <= 9;
            e.identity = true;
            break;
        case 'H':
            valid = valid && v == 0;
            // Stays set once a call was up, although callUp is cleared for the commands that
            // follow: the second H of "ATHH" must not undo the first.
            e.hangUp = e.hangUp || e.callUp;
            e.callUp = false;
            break;
        case 'Z':
            valid = valid && v == 0;
            e.echo = cfg_.echo;
            e.verbose = cfg_.verbose;
            e.quiet = false;
            e.dcdMode = cfg_.dcdMode;
            e.dtrMode = cfg_.dtrMode;
            e.hangUp = e.hangUp || e.callUp;
            e.callUp = false;
            break;
        default: valid = false; break;
        }
    }

    if (!valid) {
        Note(t, "command AT" + s + ": ERROR");
        Result(answerAt, "ERROR", CODE_ERROR);
        return;
    }
    // Taken over before the answer goes out, so ATV0 is answered with "0" and ATQ1 with nothing;
    // an ERROR above still uses the old settings.
    echo_ = e.echo;
    verbose_ = e.verbose;
    quiet_ = e.quiet;
    dcdMode_ = e.dcdMode;
    dtrMode_ = e.dtrMode;
    if (e.hangUp) HangUp(t);
    if (e.identity) Send(answerAt, "\r\n" + cfg_.identity + "\r\n");
    if (e.dial) {
        mode_ = Mode::Dialing;
        dialEndMs_ = t + cfg_.connectDelayMs;
        dialNumber_ = e.number;
        dialResult_ = cfg_.defaultResult;
        // There is no early exit, so of two entries with the same number the later one wins; a
        // number not listed keeps the default result.
        for (const NumberResult& n : cfg_.numbers)
            if (n.number == e.number) dialResult_ = n.result;
        Note(t, "dialing " + e.number);
        return;
    }
    if (e.online) {
        Result(answerAt, connectText_, CODE_CONNECT);
        GoOnline(t);
        return;
    }
    Result(answerAt, "OK", CODE_OK);
}

void Engine::OnlineByte(int64_t t, char b) {
    // Must be worked out before lastRxMs_ is overwritten below.
    const bool silentBefore = t - lastRxMs_ >= cfg_.guardMs;
    lastRxMs_ = t;

    if (commandAfterPluses_ > 0) {
        held_ += b;
        if (commandAfterPluses_ == 1) {
            if (Upper(b) == 'T')
                commandAfterPluses_ = 2;
            else
                FlushHeld(t);
            return;
        }
        if (b == '\r') {
            // Cuts off the three plus signs and the CR: "+++ATH" with its CR is 7 bytes, so 3
            // bytes from offset 3 give "ATH". It is a copy because ClearEscape empties held_.
            const std::string line = held_.substr(3, held_.size() - 4);
            ClearEscape();
            // Set before ExecuteLine, which may itself switch to Online or Dialing.
            mode_ = Mode::Command;
            Note(t, "escape without guard: command mode, call up");
            ExecuteLine(t, line);
        } else if (held_.size() > MAX_LINE) {
            FlushHeld(t);
        }
        return;
    }

    if (IsPlus(b)) {
        if (pluses_ > 0 && pluses_ < 3 && t - lastPlusMs_ < cfg_.guardMs) {
            ++pluses_;
            lastPlusMs_ = t;
            held_ += b;
            return;
        }
        // A fourth plus sign, or one too late after the last: what was held is data,
        // and this one may begin a new escape.
        if (pluses_ > 0) FlushHeld(t);
        // Without silence before it, a plus sign is held only when escapeWithoutGuard is set;
        // guardBefore_ is then false, so such a "+++" does not escape by time alone.
        if (silentBefore || cfg_.escapeWithoutGuard) {
            pluses_ = 1;
            guardBefore_ = silentBefore;
            lastPlusMs_ = t;
            held_ = "+";
            return;
        }
        HostByte(t, b);
        return;
    }

    if (pluses_ == 3 && cfg_.escapeWithoutGuard && Upper(b) == 'A') {
        held_ += b;
        commandAfterPluses_ = 1;
        return;
    }
    if (pluses_ > 0) FlushHeld(t);
    HostByte(t, b);
}

void Engine::FlushHeld(int64_t t) {
    const std::string held = std::exchange(held_, {});
    ClearEscape();
    for (char c : held) HostByte(t, c);
}

void Engine::ClearEscape() {
    pluses_ = 0;
    guardBefore_ = false;
    commandAfterPluses_ = 0;
    held_.clear();
}

void Engine::HostByte(int64_t t, char b) {
    // Updated on each byte, so CR LF ends one line while LF LF or CR CR ends two.
    const bool afterCr = std::exchange(hostAfterCr_, b == '\r');
    if (b == '\n' && afterCr) return;
    if (b == '\r' || b == '\n') {
        HostLineDone(t);
        hostLine_.clear();
        return;
    }
    if (hostLine_.size() < MAX_LINE) hostLine_ += b;
}

void Engine::HostLineDone(int64_t t) {
    // Also keeps the index below in range: after the last step hostStep_ equals steps.size(), and
    // with no steps at all HostGreet sets hostDone_ before a line can arrive.
    if (hostDone_) return;
    const int64_t answerAt = t + cfg_.answerDelayMs;
    const std::string& expect = cfg_.steps[hostStep_].expect;
    // The comparison is exact, case and blanks included. With two steps, a match at hostStep_ 1
    // makes it 2, the size, and brings the welcome.
    if (expect.empty() || hostLine_ == expect) {
        ++hostStep_;
        if (hostStep_ == cfg_.steps.size()) {
            hostDone_ = true;
            Note(t, "host: welcome");
            Send(answerAt, cfg_.welcome);
        } else {
            Note(t, "host: step " + std::to_string(hostStep_));
            Send(answerAt, cfg_.steps[hostStep_].prompt);
        }
        return;
    }
    hostStep_ = 0;
    Note(t, "host: refused, step 0");
    Send(answerAt, cfg_.refusal);
    Send(answerAt, cfg_.steps[0].prompt);
}

void Engine::HostGreet(int64_t t) {
    Send(t, cfg_.banner);
    if (cfg_.steps.empty()) {
        hostDone_ = true;
        Send(t, cfg_.welcome);
        return;
    }
    Send(t, cfg_.steps[0].prompt);
}

void Engine::Result(int64_t t, std::string_view text, int code) {
    if (quiet_) return;
    if (verbose_)
        Send(t, "\r\n" + std::string(text) + "\r\n");
    else
        Send(t, std::to_string(code) + "\r");
}

void Engine::Send(int64_t t, std::string_view text) {
    if (text.empty()) return;
    // No text may start before the last queued piece, which keeps out_ in due order, as TakeOutput
    // needs. Ten bytes sent at 1000 with pieceSize 4 and pieceGapMs 50 leave as 4, 4 and 2 bytes
    // at 1000, 1050 and 1100, and the next text starts at 1100 at the earliest.
    const int64_t start = std::max(t, lastDueMs_);
    const size_t size = cfg_.pieceSize == 0 ? text.size() : cfg_.pieceSize;
    int64_t due = start;
    for (size_t i = 0; i < text.size(); i += size) {
        out_.push_back({due, std::string(text.substr(i, size))});
        lastDueMs_ = due;
        due += cfg_.pieceGapMs;
    }
}

void Engine::Note(int64_t t, std::string text) { events_.push_back({t, std::move(text)}); }

}   // namespace modemsim
