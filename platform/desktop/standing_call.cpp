// The standing call's mark on the desktop: the device is known by its number from the
// open descriptor, so that the mark names the device the call is on whatever name led to
// it, and it is kept here until the hang-up has ended, when the port may have been
// closed and opened again since.
#include "platform/standing_call.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <string>

#include "platform/common/call_mark.h"
#include "platform/desktop/comm_port.h"

namespace {

// The device marked, while a mark of this process stands.
std::optional<dev_t>& MarkedDevice() {
    static std::optional<dev_t> device;
    return device;
}

}   // namespace

void CallStandsOn(int16_t id) {
    const desktop::Port* port = desktop::FindPort(id);
    struct stat st {};
    if (port == nullptr || ::fstat(port->fd, &st) != 0 || !S_ISCHR(st.st_mode)) return;
    CallEnded();
    char path[PATH_MAX] = "";
    const std::string link = "/proc/self/fd/" + std::to_string(port->fd);
    const ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    if (common::MarkCall(st.st_rdev, path)) MarkedDevice() = st.st_rdev;
}

void CallEnded() {
    if (!MarkedDevice()) return;
    common::UnmarkCall(*MarkedDevice());
    MarkedDevice().reset();
}
