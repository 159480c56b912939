/*
 * Maps between the session's 16-bit speed numbers, real bit rates and termios constants by
 * searching two small tables. A rate missing from the second table is not an error: the speed
 * setter then uses the arbitrary-rate interface.
 */
#include "platform/common/line_speeds.h"

#include <termios.h>

namespace common {

namespace {

// The rates above 16 bits, reached through what is left of them in 16 bits (1152000
// leaves 37888, 4000000 leaves 2304).
constexpr unsigned WIDE_RATES[] = {
    76800,  115200,  128000,  153600,  230400,  256000,  460800,  500000,  576000,
    921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000, 3500000, 4000000,
};

struct Code {
    unsigned rate;
    speed_t code;
};

constexpr Code CODES[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

}   // namespace

std::optional<unsigned> RateFor(UINT baudRate) {
    if (baudRate == 0) return std::nullopt;
    // The wide rates are tried first, so they win over a literal reading: 11264 gives 76800 (76800
    // - 65536), while 9600 matches none and is returned as it is.
    for (unsigned rate : WIDE_RATES)
        if (rate % 65536 == baudRate) return rate;
    return baudRate;
}

std::optional<unsigned> SpeedCode(unsigned rate) {
    for (const Code& c : CODES)
        if (c.rate == rate) return static_cast<unsigned>(c.code);
    return std::nullopt;
}

}   // namespace common
