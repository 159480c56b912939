// How a port name of the session file becomes a device path, for the dialer and for the
// tools beside it (the modem simulator makes the links this rule follows).
//
//   "COMn", "COMn:" (any case, n from 1): the target of the symlink
//       <config>/velmora/dosdevices/comn, else /dev/ttyS(n-1)
//   anything else: /dev/<name>; empty names and names with '/' or ".." are refused
//
// <config> is $XDG_CONFIG_HOME when that is an absolute path, else $HOME/.config when
// HOME is absolute; with neither there is no dosdevices folder, and COMn is /dev/ttyS(n-1).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace common {

// The n of "COMn" or "COMn:", or 0 when the name is no such name.
unsigned ComNumber(std::string_view name);

// The folder that holds the comN links; empty when there is none (see above).
std::string DosDevicesFolder();

// The link that stands for COMn; empty when there is no dosdevices folder.
std::string ComLinkPath(unsigned n);

// The device that a port name stands for, or nothing when the name is refused.
std::optional<std::string> DevicePath(std::string_view name);

// Makes COMn stand for target (a device path): the link in the dosdevices folder, the
// folders above it made where missing. A link that already points at target is kept;
// one that points elsewhere is never replaced. False, with why in words for the user,
// when the link cannot be made.
bool MakeComLink(unsigned n, const std::string& target, std::string* why);

}   // namespace common
