// The status window's fields that the dialogue trace follows, under the names its lines
// carry: what the dialer is doing, the retries left and the seconds left.
#include "platform/trace.h"
#include "ui/status_window.h"

extern const TracedField AppTracedFields[] = {
    {IDC_STATUS, "status"},
    {IDC_RETRIES, "retries"},
    {IDC_TIMEOUT, "countdown"},
    {0, nullptr},
};
