// The devices this process has opened, by the port name that led to each: the device
// (its path, its node and its device number) and the settings it had at that first open.
//
// The port is opened twice in a run: at the start, and for the hang-up after the
// follow-on programs. A COM link changed or removed in between must not turn the hang-up
// onto another device (a "+++" and "ATH" to /dev/ttyS0, the real modem left online), so a
// name opened again reaches the device of its first open when that device is still there
// under its path. And the close before the programs leaves HUPCL off on the device, so a
// reopen finds it off: the final close gives back the settings of the first open. After
// the final close the name is forgotten: the call is over.
//
// A device number alone does not tell one device from another: the next pseudo-terminal
// gets the number of one that has closed, and a USB adapter plugged in after another
// takes its name and number. What the call was made on is the node the first open
// opened, held by an O_PATH descriptor (which opens no device and keeps no line up): when
// the device goes, its node is unlinked, and a node made since under the same path is
// another one, whatever its number. So the device of the call stands while its node is
// still linked and the path still leads to it.
//
// A name is known by where it is looked up: COMn by its link in the dosdevices folder
// (another folder is another name), any other name by its device path.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>

#include "platform/common/device_speed.h"

namespace desktop {

// What tells one node from another: for a device file its device number and the node
// itself (st_rdev, st_dev, st_ino, st_ctim), else the file itself (st_dev, st_ino).
struct DeviceIdentity {
    bool deviceFile = false;
    dev_t rdev = 0;
    dev_t dev = 0;
    ino_t ino = 0;
    time_t changedSeconds = 0;
    long changedNanoseconds = 0;
    bool operator==(const DeviceIdentity&) const = default;
};

// The identity of what `path` leads to now, or of an open descriptor; nothing when there
// is nothing there.
std::optional<DeviceIdentity> IdentityOfPath(const std::string& path);
std::optional<DeviceIdentity> IdentityOfDescriptor(int fd);

struct KnownDevice {
    std::string path;          // the device path the name led to at the first open
    std::string label;         // "COM1 (/dev/ttyUSB0)": the port as the user knew it then
    int node = -1;             // O_PATH on the node of the first open; -1 when none could be had
    DeviceIdentity identity;   // of the node at the first open
    termios settings;          // as found at the first open
    std::optional<common::LineSpeed> speed;
};

// The key a port name is known by, given the path it leads to now.
std::string DeviceKey(const char* name, const std::string& path);

// The device first opened by the name of `key`; nullptr before its first open.
const KnownDevice* FindKnownDevice(const std::string& key);

// Remembers the device that the open descriptor `fd` has open, as its first open by
// the name of `key` found it; the node is taken from fd itself.
void RememberDevice(const std::string& key, KnownDevice device, int fd);

// Whether the node of the first open is still linked: false once the device has gone
// (its pseudo-terminal closed, its adapter unplugged), for good.
bool NodeStands(const KnownDevice& device);

// Whether `path` leads to the device of the first open, and it still stands.
bool LeadsToDevice(const std::string& path, const KnownDevice& device);

// Whether the open descriptor `fd` has the device of the first open open.
bool IsDevice(int fd, const KnownDevice& device);

// The final close has hung the line up: the next open of the name is a first one again.
void ForgetDevice(const std::string& key);
void ForgetEveryDevice();

}   // namespace desktop
