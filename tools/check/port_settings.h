// The line settings that the dialer's port set-up refuses, whatever the device: a DCB
// byte field outside what termios can express ends in "Failed to initialize port!". A
// test holds this table to the desktop build's own set-up (ApplyDcb).
#pragma once

namespace check {

struct PortSetting {
    const char* key;   // in [Comm]
    int lowest, highest;
    const char* takes;   // what the set-up takes, for the finding
};

inline constexpr PortSetting PORT_SETTINGS[] = {
    {"Databits", 5, 8, "5 to 8 data bits"},
    {"Parity", 0, 4, "0 (none), 1 (odd), 2 (even), 3 (mark) or 4 (space)"},
    {"StopBits", 0, 2, "0 (one), 1 (one and a half) or 2 (two)"},
};

}   // namespace check
