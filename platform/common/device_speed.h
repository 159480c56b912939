// The line speed of a termios device in bits per second, for the dialer's port layer and
// for the probe. A rate with a Bnnn constant is set through that constant, so that
// `stty -F` and every program that reads the speed through cfgetospeed see it as what it
// is; any other rate (7200, 14400, 28800, 76800, ...) goes through the kernel's
// arbitrary-rate interface (termios2 with BOTHER), and the device decides what it can do.
//
// A device reads back the rate its divisor really gives: a CP210x takes 115384 for
// 115200 and 57553 for 57600. A rate within 2 % of the one asked for counts as taken,
// the tolerance the kernel itself uses when it matches a driver's rate to a Bnnn
// constant, and well within what two UARTs need to understand each other.
//
// Apart from the other serial code because the kernel's <asm/termbits.h> cannot be
// included beside <termios.h>.
#pragma once

#include <optional>

namespace common {

// A device's speed as the kernel keeps it: the speed bits of c_cflag and both rates.
struct LineSpeed {
    unsigned speedBits;
    unsigned input;
    unsigned output;
};

// The device's speed; nothing when the device cannot say.
std::optional<LineSpeed> GetLineSpeed(int fd);

// Whether a device that read back `taken` took the rate `asked` (within 2 %).
bool RateTaken(unsigned asked, unsigned taken);

// Both directions at `rate`; the output rate the device took, or nothing when it refused
// the call or took a rate further off than RateTaken allows (errno is then EINVAL).
std::optional<unsigned> SetLineSpeed(int fd, unsigned rate);

// Puts back exactly a speed that GetLineSpeed read (a Bnnn constant or any rate); the
// result is not checked.
void RestoreLineSpeed(int fd, const LineSpeed& speed);

}   // namespace common
