// The line speeds that the termios port layer sets, for the dialer and for the tools
// beside it (the session checker says what a "Speed" gives, the modem probe sets them).
//
// BaudRate is 16 bits. The plain rates up to 57600 are taken as they are; the rates above
// 16 bits (115200, 230400, 460800, 921600) are reached through what is left of them in 16
// bits, so that Speed=115200 in a session file works although the number wraps. A plain
// rate is looked up first, so that it would win over a wide rate that happened to leave
// the same remainder. Any other value names no speed.
#pragma once

#include <termios.h>

#include <optional>

#include "platform/types.h"

namespace common {

struct LineSpeed {
    unsigned rate;   // bits per second
    speed_t code;    // for cfsetispeed() and cfsetospeed()
};

std::optional<LineSpeed> LineSpeedFor(UINT baudRate);

}   // namespace common
