/*
 * Maps port name keys to the device of their first open, for the whole process. OpenComm looks a
 * key up, compares identities and stores a new name's device; CloseComm erases the entry after a
 * DTR drop.
 */
#include "platform/desktop/comm_devices.h"

#include <sys/stat.h>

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
    // Two nodes with one device number compare equal, whatever their inodes. The fields left unset
    // stay zero, so the defaulted comparison holds for both kinds.
    if (identity.deviceFile) {
        identity.rdev = st.st_rdev;
    } else {
        identity.dev = st.st_dev;
        identity.ino = st.st_ino;
    }
    return identity;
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
    // COM3 keeps its key when its link changes, which is how the first device is found again.
    if (unsigned n = common::ComNumber(name))
        return "COM" + std::to_string(n) + " in " + common::DosDevicesFolder();
    return path;
}

// The pointer leads into the map: it survives other insertions but not ForgetDevice of its key.
const KnownDevice* FindKnownDevice(const std::string& key) {
    auto it = Known().find(key);
    return it == Known().end() ? nullptr : &it->second;
}

void RememberDevice(const std::string& key, KnownDevice device) {
    Known().insert_or_assign(key, std::move(device));
}

void ForgetDevice(const std::string& key) { Known().erase(key); }

}   // namespace desktop
