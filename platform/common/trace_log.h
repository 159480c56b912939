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
// file: after MarkSecret(n) the next n bytes sent are written as "***", and so are the
// bytes the line brings back after them up to the next line end (the host's echo).
//
// Index:
//   OpenTrace(target, fields)   start tracing; fields names the window fields to follow
//   Tracing()                   whether a trace is open
//   Trace(event, details)       one line
//   TraceSent(bytes)            "sent ..." (masked while a secret is due)
//   TraceReceived(a, b)         "received ...", one read given as up to two pieces
//   TraceField(id, text)        "<field name> <text>" when a named field changes
//   EscapeBytes(bytes)          the printable form used for sent and received bytes
//   CloseTrace()                write what is left, within a bound; runs at exit anyway
//
// Everything is called from the program's one thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/trace_marks.h"

namespace common {

// At most this much waits to be written; beyond it lines are lost.
constexpr size_t TRACE_BUFFER_BYTES = 256 * 1024;
// How long the exit waits for the writer to finish.
constexpr int TRACE_EXIT_WAIT_MS = 1000;

// Opens the trace once (later calls do nothing). A target that cannot be opened is
// reported on standard error, and there is no trace. `fields` ends with a null name.
void OpenTrace(const char* target, const TracedField* fields);
bool Tracing();
void Trace(std::string_view event, std::string_view details);
void TraceSent(std::string_view bytes);
void TraceReceived(std::string_view first, std::string_view second = {});
void TraceField(int id, std::string_view text);
std::string EscapeBytes(std::string_view bytes);
void CloseTrace();

}   // namespace common
