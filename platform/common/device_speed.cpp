#include "platform/common/device_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>

#include "platform/common/line_speeds.h"

namespace common {

namespace {

constexpr unsigned SPEED_BITS = CBAUD | CIBAUD;

}   // namespace

std::optional<LineSpeed> GetLineSpeed(int fd) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
    return LineSpeed{t.c_cflag & SPEED_BITS, t.c_ispeed, t.c_ospeed};
}

bool RateTaken(unsigned asked, unsigned taken) {
    const uint64_t a = asked, t = taken;
    return t * 50 >= a * 49 && t * 50 <= a * 51;
}

std::optional<unsigned> SetLineSpeed(int fd, unsigned rate) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return std::nullopt;
    const unsigned code = SpeedCode(rate).value_or(BOTHER);
    t.c_cflag = (t.c_cflag & ~SPEED_BITS) | code | (code << IBSHIFT);
    t.c_ispeed = rate;
    t.c_ospeed = rate;
    if (ioctl(fd, TCSETS2, &t) != 0) return std::nullopt;
    // A driver that cannot do the rate sets what it can, or leaves the old one; c_ospeed
    // reads back the rate its divisor gives, also under a Bnnn constant.
    termios2 taken{};
    if (ioctl(fd, TCGETS2, &taken) != 0) return std::nullopt;
    if (!RateTaken(rate, taken.c_ospeed) || !RateTaken(rate, taken.c_ispeed)) {
        errno = EINVAL;
        return std::nullopt;
    }
    return taken.c_ospeed;
}

void RestoreLineSpeed(int fd, const LineSpeed& speed) {
    termios2 t{};
    if (ioctl(fd, TCGETS2, &t) != 0) return;
    t.c_cflag = (t.c_cflag & ~SPEED_BITS) | speed.speedBits;
    t.c_ispeed = speed.input;
    t.c_ospeed = speed.output;
    ioctl(fd, TCSETS2, &t);
}

}   // namespace common
