/*
 * Finds the processes that hold a device by reading a proc tree whose root the caller passes in,
 * and words them for a message. One walk over the process folders gathers each process's
 * descriptor links and hands them to a test, which compares link text with a device path and reads
 * fdinfo where the text fits. For a busy device the lock table is asked first, and the walk is
 * made when that names nobody. Nothing is kept between calls, so an answer is a snapshot that may
 * be out of date once returned.
 */
#include "platform/common/port_holders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace common {

// A process that has exited, or whose comm cannot be opened, leaves the string empty, which
// selects the fallback name.
std::string ProgramName(const std::string& proc, pid_t pid) {
    std::string name;
    std::getline(std::ifstream(proc + "/" + std::to_string(pid) + "/comm"), name);
    return name.empty() ? UNKNOWN_PROGRAM : name;
}

namespace {

// The kernel's numbers of the pseudo-terminal slaves: majors 136 to 143.
constexpr unsigned PTY_SLAVE_MAJOR = 136;
constexpr unsigned PTY_SLAVE_MAJORS = 8;
constexpr long OPEN_PATH = 010000000;   // O_PATH, as /proc/PID/fdinfo shows the flags

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), ::isdigit);
}

// A line "name:\tvalue" of a descriptor's fdinfo; "" when there is none.
std::string FdInfo(const std::string& fdInfoDir, const std::string& fd, const std::string& name) {
    std::ifstream info(fdInfoDir + "/" + fd);
    const std::string prefix = name + ":";
    for (std::string line; std::getline(info, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) {
            // The value starts after the blanks that follow the colon; a line with nothing but
            // blanks there gives "".
            const size_t start = line.find_first_not_of(" \t", prefix.size());
            return start == std::string::npos ? "" : line.substr(start);
        }
    return "";
}

// The flags are octal text: "012000000" has the 010000000 bit and opens nothing, "0100002" lacks
// it. Flags that cannot be read give false, so the descriptor still counts as an open one.
bool OpensNothing(const std::string& fdInfoDir, const std::string& fd) {
    const std::string flags = FdInfo(fdInfoDir, fd, "flags");
    return !flags.empty() && (std::strtol(flags.c_str(), nullptr, 8) & OPEN_PATH) != 0;
}

// Of each process of proc (this one left out), the descriptors, as their links read.
template <class Visit>
void EachProcess(const std::string& proc, Visit visit) {
    DIR* all = ::opendir(proc.c_str());
    if (!all) return;
    const std::string self = std::to_string(::getpid());
    while (dirent* e = ::readdir(all)) {
        const std::string pid = e->d_name;
        // Keeps process folders only, which also makes the std::stol below meet nothing but
        // digits.
        if (!AllDigits(pid) || pid == self) continue;
        const std::string fdDir = proc + "/" + pid + "/fd";
        // Fails for a process that has ended or that this user may not inspect; it is passed over
        // and the walk goes on.
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) continue;
        std::vector<std::pair<std::string, std::string>> links;
        while (dirent* f = ::readdir(fds)) {
            char link[PATH_MAX];
            ssize_t n = ::readlink((fdDir + "/" + f->d_name).c_str(), link, sizeof link - 1);
            // readlink writes no terminating zero, so the string is built from the returned
            // length. The entries "." and ".." are no links, fail here and drop out.
            if (n > 0) links.emplace_back(f->d_name, std::string(link, static_cast<size_t>(n)));
        }
        ::closedir(fds);
        visit(static_cast<pid_t>(std::stol(pid)), proc + "/" + pid + "/fdinfo", links);
    }
    ::closedir(all);
}

// Descriptor links show resolved paths, so a device given through a link has to be resolved before
// the text comparison. A path that cannot be resolved is used as given.
std::string Resolved(const std::string& device) {
    char real[PATH_MAX];
    return ::realpath(device.c_str(), real) ? std::string(real) : device;
}

// Whether one of a process's descriptors has the device open (an O_PATH one opens none).
template <class Links>
bool HasOpen(const std::string& fdInfo, const Links& links, const std::string& device) {
    for (const auto& [fd, target] : links)
        if (target == device && !OpensNothing(fdInfo, fd)) return true;
    return false;
}

// The kernel's index of a pseudo-terminal slave ("3" for /dev/pts/3); "" for any other
// device.
std::string PtyIndex(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return "";
    const unsigned slaveMajor = major(st.st_rdev);
    if (slaveMajor < PTY_SLAVE_MAJOR || slaveMajor >= PTY_SLAVE_MAJOR + PTY_SLAVE_MAJORS) return "";
    // Each major covers 256 slaves: major 137, minor 2 gives (137 - 136) * 256 + 2 = 258.
    return std::to_string((slaveMajor - PTY_SLAVE_MAJOR) * 256 + minor(st.st_rdev));
}

// Whether one of a process's descriptors is the master of the slave of that index.
template <class Links>
bool HasMaster(const std::string& fdInfo, const Links& links, const std::string& index) {
    // Every master's link ends in "/ptmx" whichever slave it belongs to, so the tty-index in
    // fdinfo has to tell them apart.
    for (const auto& [fd, link] : links)
        if (link.size() >= 5 && link.compare(link.size() - 5, 5, "/ptmx") == 0 &&
            FdInfo(fdInfo, fd, "tty-index") == index)
            return true;
    return false;
}

}   // namespace

std::vector<PortHolder> OpenedBy(const std::string& proc, const std::string& device) {
    std::vector<PortHolder> out;
    EachProcess(proc, [&](pid_t pid, const std::string& fdInfo, const auto& links) {
        if (HasOpen(fdInfo, links, device)) out.push_back({pid, ProgramName(proc, pid)});
    });
    return out;
}

std::vector<PortHolder> UsersOf(const std::string& proc, const std::string& device) {
    const std::string target = Resolved(device);
    const std::string index = PtyIndex(target);
    std::vector<PortHolder> users;
    // One look at every process: the far end holds the slave open beside its master.
    EachProcess(proc, [&](pid_t pid, const std::string& fdInfo, const auto& links) {
        // The master is looked for only in a process that already has the slave open, and only
        // when the device is a pseudo-terminal.
        if (HasOpen(fdInfo, links, target) && (index.empty() || !HasMaster(fdInfo, links, index)))
            users.push_back({pid, ProgramName(proc, pid)});
    });
    return users;
}

pid_t FlockHolder(const std::string& proc, const struct stat& st) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"; a waiter's line has "->" after
    // the number.
    char node[64];
    // Uses st_dev, the file system the node lies on, not st_rdev, because the lock table
    // identifies the locked file: device 0:5 with inode 87 becomes "00:05:87".
    std::snprintf(node, sizeof node, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::ifstream locks(proc + "/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream words(line);
        std::string number, kind, advisory, mode, where;
        long pid = 0;
        // In a waiter's line the second word is "->", so this test drops it along with the other
        // kinds of lock.
        if (!(words >> number >> kind) || kind != "FLOCK") continue;
        if (!(words >> advisory >> mode >> pid >> where)) continue;
        if (where == node && pid > 0) return static_cast<pid_t>(pid);
    }
    return 0;
}

std::vector<PortHolder> HoldersOf(const std::string& proc, const std::string& device) {
    const std::string target = Resolved(device);
    struct stat st {};
    // A flock's holder is returned alone, without walking the processes; a failed stat or no such
    // lock falls through to the walk.
    if (::stat(target.c_str(), &st) == 0)
        if (pid_t pid = FlockHolder(proc, st)) return {{pid, ProgramName(proc, pid)}};
    return OpenedBy(proc, target);
}

std::string Named(const std::vector<PortHolder>& holders) {
    if (holders.empty()) return ANOTHER_PROGRAM;
    std::string out;
    for (size_t i = 0; i < holders.size(); ++i) {
        // The last separator is " and ", earlier ones are commas: three holders read "a (pid 1), b
        // (pid 2) and c (pid 3)".
        if (i > 0) out += i + 1 == holders.size() ? " and " : ", ";
        out += holders[i].name + " (pid " + std::to_string(holders[i].pid) + ")";
    }
    return out;
}

}   // namespace common
