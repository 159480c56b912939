// Inside the termios build of the communications services (comm.cpp), for its tests and
// its benchmark only; the program never includes this.
//
// It offers the pure half of the layer, so that it can be checked case by case without a
// device: how a DCB becomes a termios record (how a port name becomes a device path is in
// platform/common/com_names.h). It also offers a look at an open port's event handling: how often the
// read notifier fired, how many read() and write() calls it took, and whether the
// notifier is armed, which is how a test sees that a dead line burns no CPU and a
// benchmark sees what one received byte costs, and whether the port counts as stalled.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/comm.h"

namespace desktop {

// Puts the line settings of a DCB into `settings` (a record read from the device, so
// that bits the DCB says nothing about keep the driver's values), all but the speed,
// which the device takes apart (platform/common/device_speed.h). 0 on success, else
// IE_BAUDRATE (no rate), IE_BYTESIZE or IE_DEFAULT, and `settings` then half-done.
int16_t ApplyDcb(const DCB& dcb, termios& settings);

struct PortCounters {
    uint64_t readActivations = 0;   // the read notifier fired
    uint64_t reads = 0;             // read() calls on the device
    uint64_t bytesRead = 0;
    uint64_t writes = 0;   // write() calls on the device
    uint64_t bytesWritten = 0;
};

// Counters of an open port since it was opened; nothing when the id is not open.
std::optional<PortCounters> Counters(int16_t id);

// Whether the open port's read notifier is armed; false when the id is not open.
bool ReadNotifierEnabled(int16_t id);

// Whether the open port counts as stalled (a write waited in vain, and the device has
// taken nothing since); false when the id is not open.
bool Stalled(int16_t id);

}   // namespace desktop
