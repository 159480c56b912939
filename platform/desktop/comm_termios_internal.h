// Inside the termios build of the communications services (comm_termios.cpp), for its
// tests and its benchmark only; the program never includes this.
//
// It offers the two pure halves of the layer, so that they can be checked case by case
// without a device: how a port name becomes a device path, and how a DCB becomes a
// termios record. It also offers a look at an open port's event handling: how often the
// read notifier fired, how many read() and write() calls it took, and whether the
// notifier is armed, which is how a test sees that a dead line burns no CPU and a
// benchmark sees what one received byte costs.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/comm.h"

namespace comm_termios {

// The device that a port name stands for, or nothing when the name is refused.
//   "COMn", "COMn:" (any case, n from 1): the target of the symlink
//       $XDG_CONFIG_HOME/velmora/dosdevices/comn (~/.config when the variable is unset,
//       empty or relative), else /dev/ttyS(n-1)
//   anything else: /dev/<name>; empty names and names with '/' or ".." are refused
std::optional<std::string> DevicePath(std::string_view name);

// Puts the line settings of a DCB into `settings` (a record read from the device, so
// that bits the DCB says nothing about keep the driver's values). 0 on success, else
// IE_BAUDRATE, IE_BYTESIZE or IE_DEFAULT, and `settings` then half-done.
int16_t ApplyDcb(const DCB& dcb, termios& settings);

struct PortCounters {
    uint64_t readActivations = 0;   // the read notifier fired
    uint64_t reads = 0;             // read() calls on the device
    uint64_t bytesRead = 0;
    uint64_t writes = 0;            // write() calls on the device
    uint64_t bytesWritten = 0;
};

// Counters of an open port since it was opened; nothing when the id is not open.
std::optional<PortCounters> Counters(int16_t id);

// Whether the open port's read notifier is armed; false when the id is not open.
bool ReadNotifierEnabled(int16_t id);

}  // namespace comm_termios
