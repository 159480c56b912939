/*
 * Writes a whole text, resuming after short writes; an empty one succeeds without a call.
 */
#include "platform/common/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace common {

bool WriteAll(int fd, std::string_view data, off_t at) {
    while (!data.empty()) {
        ssize_t n = at < 0 ? ::write(fd, data.data(), data.size())
                           : ::pwrite(fd, data.data(), data.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
        // If 4 of 10 bytes went out at 0, the next pwrite starts at 4.
        if (at >= 0) at += n;
    }
    return true;
}

}   // namespace common
