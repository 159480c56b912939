// What to do about a serial device that cannot be opened, said after the system's own
// words (strerror) by the dialer's reasons and by the probe, so that both tell the user
// the same thing:
//
//   velmora-dialer: COM1 (/dev/ttyUSB0): Permission denied — is your user in the dialout group?
//   velmora-dialer: COM1 (/dev/ttyUSB0): Device or resource busy — held by picocom (pid 4242)
//
//   PermissionAdvice(path)  the group that may open the device (dialout for root's own)
//   BusyAdvice(path)        the program that holds it, from /proc (port_holders.h);
//                           "another program" when /proc names none
#pragma once

#include <string>

namespace common {

std::string PermissionAdvice(const std::string& path);

std::string BusyAdvice(const std::string& path);

}   // namespace common
