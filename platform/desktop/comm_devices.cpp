/*
 * Keeps a process-wide table from a port name's key to the device of its first open, and tells
 * whether a path or descriptor still reaches that device. RememberDevice fills an entry; the
 * queries compare fresh stat results with the node it holds. The table owns those node descriptors
 * and KnownDevice does not close them itself, so an entry must pass through CloseNode before it is
 * overwritten or erased.
 */
#include "platform/desktop/comm_devices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "platform/common/com_names.h"

namespace desktop {
namespace {

// Never destroyed: a close may run from an exit handler, after the statics made since its
// registration are gone.
std::map<std::string, KnownDevice>& Known() {
    static auto* known = new std::map<std::string, KnownDevice>;
    return *known;
}

DeviceIdentity IdentityOf(const struct stat& st) {
    DeviceIdentity identity;
    identity.deviceFile = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode);
    identity.dev = st.st_dev;
    identity.ino = st.st_ino;
    // The change time counts for device files only: a write to an ordinary file moves it, and the
    // file would stop matching itself.
    if (identity.deviceFile) {
        identity.rdev = st.st_rdev;
        identity.changedSeconds = st.st_ctim.tv_sec;
        identity.changedNanoseconds = st.st_ctim.tv_nsec;
    }
    return identity;
}

// The node's identity now (its change time moves with a chmod), or the one of the first
// open when no node is held.
std::optional<DeviceIdentity> NodeIdentity(const KnownDevice& device) {
    if (device.node < 0) return device.identity;
    struct stat st {};
    // The held descriptor keeps fstat working after the node is unlinked, so a link count of 0 is
    // what shows it gone.
    if (::fstat(device.node, &st) != 0 || st.st_nlink == 0) return std::nullopt;
    return IdentityOf(st);
}

void CloseNode(KnownDevice& device) {
    if (device.node >= 0) ::close(device.node);
    device.node = -1;
}

}   // namespace

std::optional<DeviceIdentity> IdentityOfPath(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return IdentityOf(st);
}

std::optional<DeviceIdentity> IdentityOfDescriptor(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::nullopt;
    return IdentityOf(st);
}

std::string DeviceKey(const char* name, const std::string& path) {
    // ComNumber gives 0 for other names. The key of COM2 leaves out the path, so a changed link
    // still finds the first device.
    if (unsigned n = common::ComNumber(name))
        return "COM" + std::to_string(n) + " in " + common::DosDevicesFolder();
    return path;
}

const KnownDevice* FindKnownDevice(const std::string& key) {
    auto it = Known().find(key);
    return it == Known().end() ? nullptr : &it->second;
}

void RememberDevice(const std::string& key, KnownDevice device, int fd) {
    // The node that fd has open, not whatever the path leads to by now.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    device.node = ::open(self.c_str(), O_PATH | O_CLOEXEC);
    // On a mismatch the node is dropped to -1, and NodeIdentity falls back to the stored identity.
    if (device.node >= 0 && IdentityOfDescriptor(device.node) != IdentityOfDescriptor(fd))
        CloseNode(device);
    if (auto it = Known().find(key); it != Known().end()) CloseNode(it->second);
    Known().insert_or_assign(key, std::move(device));
}

bool NodeStands(const KnownDevice& device) { return NodeIdentity(device).has_value(); }

bool LeadsToDevice(const std::string& path, const KnownDevice& device) {
    const std::optional<DeviceIdentity> node = NodeIdentity(device);
    // Two empty optionals compare equal: without testing node first, a vanished device and a
    // missing path would match.
    return node && IdentityOfPath(path) == node;
}

bool IsDevice(int fd, const KnownDevice& device) {
    const std::optional<DeviceIdentity> node = NodeIdentity(device);
    return node && IdentityOfDescriptor(fd) == node;
}

void ForgetDevice(const std::string& key) {
    if (auto it = Known().find(key); it != Known().end()) {
        CloseNode(it->second);
        Known().erase(it);
    }
}

void ForgetEveryDevice() {
    for (auto& [key, device] : Known()) CloseNode(device);
    Known().clear();
}

}   // namespace desktop
