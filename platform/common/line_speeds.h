// The line speeds of the session file, for the dialer's port layer and for the tools
// beside it (the session checker says what a "Speed" gives, the modem probe sets speeds).
//
// BaudRate is 16 bits. What is left in 16 bits of a standard rate above 65535 (49664 for
// 115200) means that rate, so that Speed=115200 in a session file works although the
// number wraps; any other value from 1 up is the rate itself, which the port layer sets
// through the kernel's arbitrary-rate interface, and the device decides whether it takes
// it. 0 names no rate.
#pragma once

#include <optional>

#include "platform/types.h"

namespace common {

// The rate in bits per second that a 16-bit BaudRate stands for; nothing for 0.
std::optional<unsigned> RateFor(UINT baudRate);

// The termios constant (Bnnn, the speed bits of c_cflag) of a standard rate; nothing for
// a rate without one. Kept as a plain number, so that this header goes beside the
// kernel's <asm/termbits.h> as well as beside <termios.h>.
std::optional<unsigned> SpeedCode(unsigned rate);

}   // namespace common
