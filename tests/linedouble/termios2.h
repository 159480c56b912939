// The kernel's termios2 record and its ioctls (TCGETS2, TCSETS2, ...), for code that also
// uses the C library's <termios.h>, beside which <asm/termbits.h> cannot stand.
#pragma once

#include <sys/ioctl.h>
#include <termios.h>

namespace linedouble {

struct Termios2 {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};

constexpr unsigned long GET2 = _IOR('T', 0x2A, Termios2);
constexpr unsigned long SET2 = _IOW('T', 0x2B, Termios2);
constexpr unsigned long SET2_DRAINED = _IOW('T', 0x2C, Termios2);
constexpr unsigned long SET2_FLUSHED = _IOW('T', 0x2D, Termios2);
constexpr tcflag_t SPEED_OTHER = 0010000;   // BOTHER: the rate is in c_ispeed, c_ospeed
constexpr tcflag_t SPEED_BITS = CBAUD;
constexpr int INPUT_SHIFT = 16;   // IBSHIFT: CBAUD << 16 is the input's code

}   // namespace linedouble
