#include "platform/common/port_advice.h"

#include <grp.h>
#include <sys/stat.h>

#include "platform/common/port_holders.h"

namespace common {
namespace {

// The group that may open the device; "dialout" when it is root's alone.
std::string DeviceGroup(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_gid == 0) return "dialout";
    char buffer[1024];
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr)
        return "dialout";
    return found->gr_name;
}

}   // namespace

std::string PermissionAdvice(const std::string& path) {
    return " — is your user in the " + DeviceGroup(path) + " group?";
}

std::string BusyAdvice(const std::string& path) {
    return " — held by " + Named(HoldersOf("/proc", path));
}

}   // namespace common
