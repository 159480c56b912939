// Inside the termios build of the communications services (comm.cpp), for its tests and
// its benchmark only; the program never includes this.
//
// A look at an open port's event handling: how often the read notifier fired, how many
// read() and write() calls it took, and whether the notifier is armed, which is how a
// test sees that a dead line burns no CPU and a benchmark sees what one received byte
// costs, and whether the port counts as stalled. How a DCB becomes a termios record is
// comm_settings.h; how a port name becomes a device path, platform/common/com_names.h.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/comm.h"

namespace desktop {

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

// Every device that a name led to forgotten, as after a final close, and the watches on
// the ones let go stopped: a fresh start for the next test.
void ForgetCalls();

}   // namespace desktop
