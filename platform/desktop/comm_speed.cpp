/*
 * Each change of speed reads the device's whole termios2 record, alters only the speed bits and
 * the two rates, and writes it back, so the other line settings survive.
 */
#include "platform/desktop/comm_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace desktop {

namespace {

constexpr unsigned SPEED_BITS = CBAUD | CIBAUD;

}   // namespace

std::optional<LineSpeed> GetLineSpeed(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
    return LineSpeed{t.c_cflag & SPEED_BITS, t.c_ispeed, t.c_ospeed};
}

bool SetLineSpeed(int fd, unsigned rate) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    // BOTHER makes the kernel take the rate from the numeric fields, and its shifted copy does so
    // for input. The old speed bits must go first, or they would mix with it.
    t.c_cflag = (t.c_cflag & ~SPEED_BITS) | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = rate;
    t.c_ospeed = rate;
    if (ioctl(fd, TCSETS2, &t) != 0) return false;
    // A driver that cannot do the rate sets what it can, or leaves the old one.
    termios2 taken{};
    return ioctl(fd, TCGETS2, &taken) == 0 && taken.c_ospeed == rate && taken.c_ispeed == rate;
}

void RestoreLineSpeed(int fd, const LineSpeed& speed) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return;
    t.c_cflag = (t.c_cflag & ~SPEED_BITS) | speed.speedBits;
    t.c_ispeed = speed.input;
    t.c_ospeed = speed.output;
    ioctl(fd, TCSETS2, &t);
}

}   // namespace desktop
