// Which programs have a device open, and which one holds its flock(), from /proc: every
// process's descriptors are read, which is the slow part of a check, so it is done only
// once the port's own open has said that the port is taken.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace check {

struct Holder {
    pid_t pid;
    std::string name;   // the program's name, "a program" when it cannot be read
};

// The programs other than this one that have the device (a resolved path) open.
std::vector<Holder> OpenedBy(const std::string& proc, const std::string& device);

// The process that holds a flock() on the device node st, or 0 when /proc does not say.
pid_t FlockHolder(const std::string& proc, const struct stat& st);

// The name of a process, "a program" when it cannot be read.
std::string ProgramName(const std::string& proc, pid_t pid);

// "socat (pid 42)", "socat (pid 42) and cat (pid 43)"; "another program" for none.
std::string Named(const std::vector<Holder>& holders);

}   // namespace check
