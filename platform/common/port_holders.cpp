/*
 * Finds which processes hold a device by reading a proc tree, whose root is a parameter. The lock
 * table is asked first, and only when it names nobody are the open descriptors of the other
 * processes searched. The answer is a snapshot: processes may come and go during the scan.
 */
#include "platform/common/port_holders.h"

#include <dirent.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

namespace common {

// If the process has ended or its file cannot be read, the name stays empty and the placeholder is
// returned.
std::string ProgramName(const std::string& proc, pid_t pid) {
    std::string name;
    std::getline(std::ifstream(proc + "/" + std::to_string(pid) + "/comm"), name);
    return name.empty() ? UNKNOWN_PROGRAM : name;
}

std::vector<PortHolder> OpenedBy(const std::string& proc, const std::string& device) {
    std::vector<PortHolder> out;
    DIR* all = ::opendir(proc.c_str());
    if (!all) return out;
    const std::string self = std::to_string(::getpid());
    while (dirent* e = ::readdir(all)) {
        std::string pid = e->d_name;
        // Only all-digit entries are processes; this process is left out so that its own
        // descriptor does not count as a holder.
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), ::isdigit) || pid == self) continue;
        std::string fdDir = proc + "/" + pid + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        // Another user's descriptor folder is usually closed to an ordinary user, so such a
        // process is skipped and the list can be incomplete.
        if (!fds) continue;
        bool holds = false;
        while (dirent* f = ::readdir(fds)) {
            char link[PATH_MAX];
            ssize_t n = ::readlink((fdDir + "/" + f->d_name).c_str(), link, sizeof link - 1);
            // readlink adds no terminator, hence the explicit length. The match is by text, so
            // device must be the resolved path that the kernel shows.
            if (n > 0 && std::string_view(link, static_cast<size_t>(n)) == device) holds = true;
        }
        ::closedir(fds);
        if (holds) {
            pid_t id = static_cast<pid_t>(std::stol(pid));
            out.push_back({id, ProgramName(proc, id)});
        }
    }
    ::closedir(all);
    return out;
}

pid_t FlockHolder(const std::string& proc, const struct stat& st) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"; a waiter's line has "->" after
    // the number.
    char node[64];
    // The lock table identifies a file by its filesystem's device number in hex and its inode in
    // decimal, hence st_dev and not st_rdev.
    std::snprintf(node, sizeof node, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::ifstream locks(proc + "/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, advisory, mode, where;
        long pid = 0;
        // On a waiter's line "->" is read as kind, so a process still waiting for the lock is not
        // taken for its holder.
        if (!(words >> number >> kind) || kind != "FLOCK") continue;
        if (!(words >> advisory >> mode >> pid >> where)) continue;
        if (where == node && pid > 0) return static_cast<pid_t>(pid);
    }
    return 0;
}

std::vector<PortHolder> HoldersOf(const std::string& proc, const std::string& device) {
    char real[PATH_MAX];
    // Resolves symlinks, since descriptors show the final path; if that fails, the given path is
    // used.
    const std::string target = ::realpath(device.c_str(), real) ? std::string(real) : device;
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0)
        if (pid_t pid = FlockHolder(proc, st)) return {{pid, ProgramName(proc, pid)}};
    return OpenedBy(proc, target);
}

std::string Named(const std::vector<PortHolder>& holders) {
    if (holders.empty()) return ANOTHER_PROGRAM;
    std::string out;
    for (size_t i = 0; i < holders.size(); ++i) {
        // With three holders, i = 1 adds a comma and i = 2 adds "and": "a, b and c".
        if (i > 0) out += i + 1 == holders.size() ? " and " : ", ";
        out += holders[i].name + " (pid " + std::to_string(holders[i].pid) + ")";
    }
    return out;
}

}   // namespace common
