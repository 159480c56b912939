// The status window's fields that the dialogue trace follows, under the names its lines
// carry: what the dialer is doing, the retries left and the seconds left. The platform's
// start-up hands them to the trace; they are declared for it in platform/trace_marks.h.
#include "platform/trace_events.h"
#include "platform/trace_marks.h"
#include "ui/status_window.h"

const TracedField AppTracedFields[] = {
    {IDC_STATUS, TRACE_STATUS},
    {IDC_RETRIES, TRACE_RETRIES},
    {IDC_TIMEOUT, TRACE_COUNTDOWN},
    {0, nullptr},
};
