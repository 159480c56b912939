// What the program tells the dialogue trace (platform/common/trace_log.h), which is off unless
// the user asks for it: which window fields it follows, by name, and which bytes it
// sends are a secret, so that the trace writes "***" for them and for their echo.
// Both builds share one implementation; without a trace nothing happens.
#pragma once

#include "platform/types.h"

struct TracedField {
    int id;
    const char* name;
};

// The status window's fields that the trace follows, ended by a null name; the program
// defines it.
extern const TracedField AppTracedFields[];

// Whether a trace is being written.
BOOL TraceOn();

// The next `count` bytes sent on the line are a secret.
void MarkSecret(int16_t count);
