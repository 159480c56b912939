// Which programs hold a device, from /proc, so that a busy port's reason can name them:
// the process that holds the device's flock() (/proc/locks names it, for every user), and
// the programs that have the device open (their /proc/PID/fd, readable for a user's own
// processes and for root). Reading every process's descriptors is the slow part, so it
// is done only once an open has said that the port is taken. The dialer's reasons, the
// probe and the session checker name holders through this one module. A descriptor
// opened with O_PATH (the dialer keeps one on the node of a call it has let go) opens no
// device and counts for no one.
//
//   OpenedBy(proc, device)   the other programs that have the device open
//   UsersOf(proc, device)    of those, the ones that use the line: not the far end of a
//                            pseudo-terminal (the modem emulator that holds its master,
//                            and a slave beside it to keep the line up)
//   FlockHolder(proc, st)    the process that holds a flock() on the device node st
//   HoldersOf(proc, device)  whom to name for a busy device: the flock's holder, else the
//                            programs that have it open
//   ProgramName(proc, pid)   a process's name; UNKNOWN_PROGRAM when it cannot be read
//   Named(holders)           "socat (pid 42)", "socat (pid 42) and cat (pid 43)";
//                            ANOTHER_PROGRAM for none
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace common {

constexpr const char* UNKNOWN_PROGRAM = "a program";
// Who holds a port when /proc does not say.
constexpr const char* ANOTHER_PROGRAM = "another program";

struct PortHolder {
    pid_t pid;
    std::string name;   // the program's name, UNKNOWN_PROGRAM when it cannot be read
};

// `device` is a resolved path.
std::vector<PortHolder> OpenedBy(const std::string& proc, const std::string& device);

// `device` may be a link.
std::vector<PortHolder> UsersOf(const std::string& proc, const std::string& device);

// 0 when /proc does not say.
pid_t FlockHolder(const std::string& proc, const struct stat& st);

// `device` may be a link; none found when /proc names nobody.
std::vector<PortHolder> HoldersOf(const std::string& proc, const std::string& device);

std::string ProgramName(const std::string& proc, pid_t pid);

std::string Named(const std::vector<PortHolder>& holders);

}   // namespace common
