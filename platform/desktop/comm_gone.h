// The watch on the device of a call while its port is let go. After the hand-over the
// follow-on programs have the line and the dialer has the port closed, so no read tells
// it that the modem has gone; its node does (comm_devices.h). Once a second, from the
// close that lets the port go until it is opened again or the call is over, the node of
// the name's first open is looked at; the first time it has gone, a note says so in
// words that name the device, and the run has failed, since the call cannot be hung up
// from here any more.
#pragma once

#include <string>

namespace desktop {

constexpr int NODE_LOOK_MS = 1000;

// The port of the name known as `key` has been let go with the call standing.
void WatchWhileLetGo(const std::string& key);

// It is opened again, or the call is over.
void StopWatching(const std::string& key);
void StopEveryWatch();

// "the modem on COM2 (/dev/ttyUSB0) has gone: unplugged?", of the port as the user knew
// it at the first open: what the watch says, and what begins a refused reopen's reason.
std::string ModemGone(const std::string& label);

}   // namespace desktop
