// The modem's lines on a termios port: what GetCommModemStatus reads (TIOCMGET), and the
// watch on carrier (DCD) that tells a call's carrier lost.
//
// The watch looks at DCD every CARRIER_LOOK_MS while the port is open, on a device that
// has modem lines (a pseudo-terminal has none and gets no watch). Carrier is lost when DCD
// goes off after it has come on while the port was open: a modem set to AT&C1 raises DCD
// at CONNECT and drops it when the call ends. Carrier that was on from the open goes off
// without a loss: the DTR drop that ends a call found standing, the hang-up after the
// follow-on programs; and a modem set to AT&C0 holds DCD on, so it never loses it. A
// look is one ioctl; the interval is short beside the sequencer's half-second tick.
#pragma once

#include <cstdint>

#include "platform/desktop/comm_port.h"

namespace desktop {

constexpr int CARRIER_LOOK_MS = 200;

// MS_..._ON bits of the device's lines; -1 when it has no modem lines.
int16_t ModemStatus(int fd);

// Starts the watch on a freshly opened port; nothing on a device without modem lines.
void WatchCarrier(Port& port);

}   // namespace desktop
