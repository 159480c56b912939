// How a DCB's line settings become a termios record and modem lines, for the termios
// ports (comm.cpp). The table of what each field becomes, and what termios cannot
// honour, is docs/serial-port.md; the speed is set apart, by the device
// (platform/common/device_speed.h).
//
// The mapping is pure, so that it can be checked case by case without a device: the
// tests and the session checker hold it to the table.
#pragma once

#include <termios.h>

#include <cstdint>

#include "platform/comm.h"

namespace desktop {

// Puts the line settings of a DCB into `settings` (a record read from the device, so
// that bits the DCB says nothing about keep the driver's values), all but the speed.
// 0 on success, else IE_BAUDRATE (no rate), IE_BYTESIZE or IE_DEFAULT, and `settings`
// then half-done.
int16_t ApplyDcb(const DCB& dcb, termios& settings);

// Raises or lowers DTR and RTS on the device `fd` as the DCB asks; RTS is left to the
// kernel while CTS flow control is on.
void ApplyModemLines(const DCB& dcb, int fd);

}   // namespace desktop
