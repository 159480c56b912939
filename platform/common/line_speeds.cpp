#include "platform/common/line_speeds.h"

namespace common {

namespace {

constexpr LineSpeed PLAIN_SPEEDS[] = {
    {50, B50},     {75, B75},       {110, B110},     {134, B134},     {150, B150},   {200, B200},
    {300, B300},   {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400}, {4800, B4800},
    {9600, B9600}, {19200, B19200}, {38400, B38400}, {57600, B57600},
};

constexpr LineSpeed WIDE_SPEEDS[] = {
    {115200, B115200},
    {230400, B230400},
    {460800, B460800},
    {921600, B921600},
};

}   // namespace

std::optional<LineSpeed> LineSpeedFor(UINT baudRate) {
    for (const LineSpeed& s : PLAIN_SPEEDS)
        if (s.rate == baudRate) return s;
    for (const LineSpeed& s : WIDE_SPEEDS)
        if (s.rate % 65536 == baudRate) return s;
    return std::nullopt;
}

}   // namespace common
