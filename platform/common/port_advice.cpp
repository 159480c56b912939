/*
 * Turns an errno from a failed open into a hint that can be appended to the system's message. The
 * error picks the kind of hint; the group database, the process table or the COM link folder then
 * supplies the detail.
 */
#include "platform/common/port_advice.h"

#include <grp.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/common/com_names.h"
#include "platform/common/port_holders.h"

namespace common {

namespace {

// The folder as the user knows it: "~/.config/velmora/dosdevices".
std::string Tilde(const std::string& path) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return path;
    std::string prefix = home;
    // The closing slash makes the match end at a folder boundary, so a HOME of /home/a does not
    // shorten /home/ab/x.
    if (prefix.back() != '/') prefix += '/';
    return path.compare(0, prefix.size(), prefix) == 0 ? "~/" + path.substr(prefix.size()) : path;
}

}   // namespace

std::string DeviceGroup(const std::string& path) {
    struct stat st {};
    // A device that cannot be examined, perhaps because it is absent, gets the same default as one
    // owned by root's group.
    if (::stat(path.c_str(), &st) != 0 || st.st_gid == 0) return "dialout";
    char buffer[1024];
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        return "dialout";
    // gr_name points into the local buffer; returning a std::string copies it out in time.
    return found->gr_name;
}

std::string PortAdvice(const char* name, const std::string& path, int error) {
    switch (error) {
    case EACCES:
    case EPERM: return " — is your user in the " + DeviceGroup(path) + " group?";
    case EBUSY: return " — held by " + Named(HoldersOf("/proc", path));
    case ENOENT:
    case ENOTDIR:
    case ENXIO:
    case ENODEV:
        // A null name counts as no COM name. That case, and a COM name without a links folder,
        // falls through to the session file hint.
        if (unsigned n = ComNumber(name ? name : "")) {
            std::string folder = DosDevicesFolder();
            if (!folder.empty())
                return " — check the COM" + std::to_string(n) + " link in " + Tilde(folder);
        }
        return " — check Port in the session file's [Comm] section";
    case ENOTTY: return " — not a serial port";
    default: return "";
    }
}

std::string PermissionFix(const std::string& path) {
    // A group only takes effect in a new login session.
    return "sudo adduser $USER " + DeviceGroup(path) + " (then log out and in again)";
}

}   // namespace common
