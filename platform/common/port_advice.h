// What the dialer tells the user when a port cannot be opened: after the system's own
// words, what to do about it (" — is your user in the dialout group?"), or who holds it
// (" — held by picocom (pid 4242)", from /proc through port_holders.h), for the dialer's
// reason on standard error and for the tools that list ports, so that both say the same.
#pragma once

#include <string>

namespace common {

// The group that may open the device; "dialout" when it is root's alone.
std::string DeviceGroup(const std::string& path);

// " — is your user in the dialout group?" and the like for an open of path, reached as
// the port name `name`, that failed with error; empty where there is nothing to add. A
// busy port's holder is named where /proc names one ("another program" otherwise).
std::string PortAdvice(const char* name, const std::string& path, int error);

// The one command that lets this user open path, given the group above, and what it
// asks of the user afterwards: "sudo adduser $USER dialout (then log out and in again)".
std::string PermissionFix(const std::string& path);

}   // namespace common
