// The status window's fields that the dialogue trace follows, under the names its lines
// carry: what the dialer is doing, the retries left and the seconds left.
#include "platform/trace_events.h"
#include "platform/trace_marks.h"
#include "ui/status_window.h"

extern const TracedField AppTracedFields[] = {
    {IDC_STATUS, TRACE_STATUS},
    {IDC_RETRIES, TRACE_RETRIES},
    {IDC_TIMEOUT, TRACE_COUNTDOWN},
    {0, nullptr},
};
