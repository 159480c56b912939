// The mark of a standing call, for the port searches (velmora-probe, the session
// editor's list): while a call of the dialer stands on a serial device, from the connect
// text until its hang-up has ended, and so also while the follow-on programs have the
// port and the dialer has let it go, a file in the user's runtime folder says so, and a
// search writes nothing to that device. A UUCP lock cannot say it: the dialer gives its
// lock back at the hand-over, so that pppd or a terminal can take the port.
//
// The file is $XDG_RUNTIME_DIR/velmora/call-MAJOR.MINOR, named by the device's number,
// so that every name of the device (a COM link, a by-id link, the node) finds the one
// mark. Its text is the dialer's pid, ten characters and a newline as in a UUCP lock,
// then the device's path on a line of its own for people who look. A mark whose process
// is gone is stale and counts for nothing (a dialer that was killed leaves one); the
// next mark of the device replaces it. The folder is made with mode 0700, the file is
// written whole under another name and renamed, and none of them is followed through a
// link. Without XDG_RUNTIME_DIR (an absolute path) there is no folder: no mark is
// written, and none is found.
//
//   CallMarkFolder()              the folder, empty without one
//   CallMarkPath(device)          the mark of the device number, empty without a folder
//   MarkCall(device, path)        writes this process's mark; false when it cannot
//   UnmarkCall(device)            removes the mark if it is this process's own
//   CallMarkHolder(device)        the pid of the live process whose mark stands on the
//                                 device, 0 when none (no mark, a stale one, unreadable)
#pragma once

#include <sys/types.h>

#include <string>

namespace common {

std::string CallMarkFolder();

std::string CallMarkPath(dev_t device);

bool MarkCall(dev_t device, const std::string& path);

void UnmarkCall(dev_t device);

pid_t CallMarkHolder(dev_t device);

}   // namespace common
