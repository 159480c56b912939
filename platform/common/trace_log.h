// The dialogue trace: one line per event of a call, "<ms since start> <event> <details>",
// for the user who wants to see what went over the line, as `chat -v` shows it.
//
// Off until OpenTrace is given a target: a file (appended to, created private to the
// user, since it holds numbers and names), or "-" for standard error. Events are
// formatted at once and put into a bounded buffer that a writer thread empties; when the
// buffer is full (a slow disk, a full one, a pipe nobody reads) lines are dropped and
// counted, so the dialogue never waits for its trace. At exit the writer gets a short
// while to write what is left.
//
// Bytes are written printable: \r, \n, \\ and \xNN for the rest. Secrets never reach the
// file: after MarkSecret(n) the next n bytes sent are written as "***", and so is the
// host's echo of them, while the host's own words are shown (trace_echo.h). Every other
// text a line carries is written as Printable (printable.h) gives it, so that no control
// from the session file (C0 or C1) reaches the terminal the trace is read on.
//
// The events' names are in platform/trace_events.h. Both builds feed the trace the same
// way; the simulated build gives it its virtual time as the clock.
//
// Index:
//   OpenTrace(target, fields, clock)
//                               start tracing; fields names the window fields to follow
//   Tracing()                   whether a trace is open
//   Trace(event, details)       one line
//   TraceSent(bytes)            "sent ..." (masked while a secret is due)
//   TraceReceived(a, b)         "received ...", one read given as up to two pieces
//   TraceField(id, text)        "<field name> <text>" when a named field changes
//   TraceExec(line, result)     "exec ...", a program start: its words and its result
//   SettingsText(settings)      the "settings" line's details, from either build's port
//   EscapeBytes(bytes)          the printable form used for sent and received bytes
//   CloseTrace()                write what is left, within a bound; runs at exit anyway
//
// Everything is called from the program's one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/trace_marks.h"
#include "platform/types.h"

namespace common {

// At most this much waits to be written; beyond it lines are lost.
constexpr size_t TRACE_BUFFER_BYTES = 256 * 1024;
// How long the exit waits for the writer to finish.
constexpr int TRACE_EXIT_WAIT_MS = 1000;

// The time of a trace line, in milliseconds.
using TraceClock = int64_t (*)();

// Opens the trace once (later calls do nothing until CloseTrace has ended it). A target
// that cannot be opened is reported on standard error, and there is no trace. `fields`
// ends with a null name. Without a clock, lines carry the time since the open.
void OpenTrace(const char* target, const TracedField* fields, TraceClock clock = nullptr);
bool Tracing();
void Trace(std::string_view event, std::string_view details);
void TraceSent(std::string_view bytes);
void TraceReceived(std::string_view first, std::string_view second = {});
void TraceField(int id, std::string_view text);
// "exec "pppd" "call" "isp" -> 33 started": the words as the program gets them.
void TraceExec(const char* commandLine, UINT result);

// What a port's line settings are, as the "settings" line shows them.
struct LineSettings {
    unsigned speed = 0;
    int dataBits = 8;
    int parity = 0;   // 0 to 4: none, odd, even, mark, space
    bool twoStopBits = false;
    bool rtsCts = false;
    bool xonOut = false;
    bool xonIn = false;
    bool parityChecked = false;
};
// "19200 bit/s, 8N1, RTS/CTS, XON/XOFF out"
std::string SettingsText(const LineSettings& settings);
std::string EscapeBytes(std::string_view bytes);
void CloseTrace();

}   // namespace common
