// The line speed of a termios device in bits per second, set and read through the
// kernel's arbitrary-rate interface (termios2 with BOTHER), so that a rate without a Bnnn
// constant (7200, 14400, 28800, 76800, ...) is set like any other and the device itself
// decides what it can do. Apart from comm.cpp because the kernel's <asm/termbits.h>
// cannot be included beside <termios.h>.
#pragma once

#include <optional>

namespace desktop {

// A device's speed as the kernel keeps it: the speed bits of c_cflag and both rates.
struct LineSpeed {
    unsigned speedBits;
    unsigned input;
    unsigned output;
};

// The device's speed; nothing when the device cannot say.
std::optional<LineSpeed> GetLineSpeed(int fd);

// Both directions at `rate`; true only when the device reads back exactly that rate.
bool SetLineSpeed(int fd, unsigned rate);

// Puts back a speed that GetLineSpeed read; the result is not checked.
void RestoreLineSpeed(int fd, const LineSpeed& speed);

}   // namespace desktop
