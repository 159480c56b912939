// Writing a whole text to a descriptor: the loop every writer of the shared part needs
// (the session file, the trace, the reasons on standard error), retried after a signal
// and given up when the file takes no more.
#pragma once

#include <sys/types.h>

#include <string_view>

namespace common {

// All of `data`, at offset `at` (pwrite) when `at` is not negative, else where the
// descriptor stands. False when a write fails or takes nothing (a full disk, a pipe that
// would block): what was not written is lost.
bool WriteAll(int fd, std::string_view data, off_t at = -1);

}   // namespace common
