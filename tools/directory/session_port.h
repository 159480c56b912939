// Which serial device a session's port stands for, as the dialer finds it: the port name
// of the file ("COM1", "ttyUSB0") through the one rule of port names
// (platform/common/com_names.h), then the device's number where the device is there.
// Two sessions whose ports reach one device (COM1, com1: and the ttyS0 or USB adapter
// behind the link) have one key, so that the dial queue never runs two dialers on one
// modem; a port whose device is not there is keyed by its path, and a name the rule
// refuses by the name itself. The number is also what a standing call's mark is named
// by (platform/common/call_mark.h).
#pragma once

#include <QString>

#include <sys/types.h>

struct SessionPort {
    QString key;            // the same for every name of one device
    bool present = false;   // the device is there: device is its number
    dev_t device = 0;
};

SessionPort FindSessionPort(const QString& portName);
