// Whether another program holds a port that the dialer has let go, asked before the
// dialer takes it back (the close after the hand-over): the rules OpenComm keeps (and the
// exclusive open, which does not keep root off), tried without taking anything. A UUCP
// lock is read, not taken; the device is opened without waiting for carrier and at once
// let go, which leaves its lines as they are (the call stands for whoever holds it). A
// program that keeps none of those rules but has the device open (GNU screen, a script's
// cat, a program started by hand) is in the call too, and /proc says so. The holder is
// named as the dialer's reasons name it (platform/common/port_holders.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "platform/comm.h"
#include "platform/common/com_names.h"
#include "platform/common/port_holders.h"
#include "platform/common/uucp_lock.h"
#include "platform/desktop/comm_devices.h"
#include "platform/windows.h"

namespace {

std::string Holder(const std::string& path) {
    if (pid_t pid = common::LiveLockHolder(path, false); pid > 0)
        return common::Named({{pid, common::ProgramName("/proc", pid)}});
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    bool held = fd < 0 && errno == EBUSY;
    if (fd >= 0) {
        // TIOCEXCL keeps off everyone but root, who can only ask for it.
        int exclusive = 0;
        held = (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0) ||
               (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK);
        close(fd);   // the lock, when it was taken, goes with the descriptor
    }
    if (held) return common::Named(common::HoldersOf("/proc", path));
    const std::vector<common::PortHolder> users = common::UsersOf("/proc", path);
    return users.empty() ? "" : common::Named(users);
}

}   // namespace

int16_t GetCommHolder(const char* name, char* buffer, int16_t size) {
    std::optional<std::string> path = name != nullptr ? common::DevicePath(name) : std::nullopt;
    // The device OpenComm takes back for the name: the one of the call, where it is still.
    if (path) {
        const desktop::KnownDevice* known =
            desktop::FindKnownDevice(desktop::DeviceKey(name, *path));
        if (known && desktop::IdentityOfPath(known->path) == known->identity) path = known->path;
    }
    const std::string holder = path ? Holder(*path) : "";
    if (buffer != nullptr && size > 0) wsprintf(buffer, size, "%s", holder.c_str());
    return holder.empty() ? 0 : 1;
}
