#include "platform/common/uucp_lock.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/common/write_all.h"

namespace common {
namespace {

constexpr const char* DEFAULT_FOLDER = "/run/lock";

// The pid a lock file names: 0 when there is no lock file, -1 when its text is no pid.
pid_t ReadOnce(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? 0 : -1;
    char text[32];
    ssize_t n;
    do n = ::read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n < 0) return -1;
    if (n == static_cast<ssize_t>(sizeof(int32_t))) {
        bool ascii = true;
        for (ssize_t i = 0; i < n; ++i)
            ascii =
                ascii && (text[i] == ' ' || text[i] == '\n' || (text[i] >= '0' && text[i] <= '9'));
        if (!ascii) {
            int32_t binary;
            std::memcpy(&binary, text, sizeof binary);
            return binary > 0 ? static_cast<pid_t>(binary) : -1;
        }
    }
    text[n] = '\0';
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);   // leading blanks are the FHS padding
    if (end == text || pid <= 0 || pid > INT32_MAX) return -1;
    while (*end == ' ' || *end == '\n') ++end;
    return *end == '\0' ? static_cast<pid_t>(pid) : -1;
}

// As ReadOnce, with an empty file read again for a moment: a taker that creates the file
// and then writes it may be between the two steps.
pid_t ReadLock(const std::string& path) {
    pid_t pid = ReadOnce(path);
    for (int retry = 0; pid == -1 && retry < 5; ++retry) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || st.st_size != 0) break;
        ::poll(nullptr, 0, 20);
        pid = ReadOnce(path);
    }
    return pid;
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The pid of a live other holder; 0 when there is none or the lock is this process's
// own. A stale lock is removed.
pid_t OtherHolder(const std::string& path, bool removeStale = true) {
    pid_t pid = ReadLock(path);
    if (pid == 0 || pid == ::getpid()) return 0;
    if (pid > 0 && Alive(pid)) return pid;
    if (removeStale) ::unlink(path.c_str());
    return 0;
}

// minicom's name for a device in a folder below /dev: LCK..pts_4 for /dev/pts/4.
std::optional<std::string> BelowDev(std::string_view device) {
    constexpr std::string_view DEV = "/dev/";
    if (device.substr(0, DEV.size()) != DEV) return std::nullopt;
    std::string name(device.substr(DEV.size()));
    if (name.find('/') == std::string::npos) return std::nullopt;
    std::replace(name.begin(), name.end(), '/', '_');
    return UucpLockFolder() + "/LCK.." + name;
}

}   // namespace

std::string UucpLockFolder() {
    const char* folder = std::getenv("VELMORA_LOCK_DIR");
    return folder && folder[0] == '/' ? folder : DEFAULT_FOLDER;
}

std::string UucpLockPath(std::string_view device) {
    size_t slash = device.rfind('/');
    if (slash != std::string_view::npos) device.remove_prefix(slash + 1);
    return UucpLockFolder() + "/LCK.." + std::string(device);
}

std::vector<std::string> UucpLockPaths(std::string_view device) {
    std::vector<std::string> paths;
    auto add = [&paths](std::string path) {
        if (std::find(paths.begin(), paths.end(), path) == paths.end())
            paths.push_back(std::move(path));
    };
    auto addNames = [&add](std::string_view path) {
        add(UucpLockPath(path));
        if (std::optional<std::string> below = BelowDev(path)) add(*below);
    };
    addNames(device);
    char real[PATH_MAX];
    if (::realpath(std::string(device).c_str(), real) != nullptr) addNames(real);
    return paths;
}

pid_t LiveLockHolder(std::string_view device, bool removeStale, std::string* lockPath) {
    for (const std::string& path : UucpLockPaths(device)) {
        if (pid_t pid = OtherHolder(path, removeStale)) {
            if (lockPath) *lockPath = path;
            return pid;
        }
    }
    return 0;
}

UucpLock::UucpLock(UucpLock&& other) noexcept
    : paths_(std::move(other.paths_)),
      holder_(std::exchange(other.holder_, 0)),
      holderLock_(std::move(other.holderLock_)) {
    other.paths_.clear();
}

UucpLock& UucpLock::operator=(UucpLock&& other) noexcept {
    if (this != &other) {
        Release();
        paths_ = std::move(other.paths_);
        holder_ = std::exchange(other.holder_, 0);
        holderLock_ = std::move(other.holderLock_);
        other.paths_.clear();
    }
    return *this;
}

bool UucpLock::Take(std::string_view device) {
    Release();
    holder_ = 0;
    holderLock_.clear();
    for (const std::string& path : UucpLockPaths(device)) {
        if (pid_t pid = TakeOne(path)) {
            Release();   // all or none
            holder_ = pid;
            holderLock_ = path;
            return false;
        }
    }
    return true;
}

// 0 when the lock is taken, or cannot be (the folder takes no file), or is this
// process's own already; else the pid of the live other process that holds it.
pid_t UucpLock::TakeOne(const std::string& path) {
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(::getpid()));
    // Two rounds: a stale lock removed in the first leaves the name free for the second.
    for (int round = 0; round < 2; ++round) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            ::fchmod(fd, 0644);   // readable by every program that checks it, whatever the umask
            bool written = WriteAll(fd, text);
            ::close(fd);
            if (written)
                paths_.push_back(path);
            else
                ::unlink(path.c_str());   // a full folder: no lock, which is no error
            return 0;
        }
        if (errno != EEXIST) return 0;   // a folder that takes no lock file
        // Held by this process already (another port object has it): that one gives
        // it back, not this one.
        if (ReadLock(path) == ::getpid()) return 0;
        if (pid_t pid = OtherHolder(path)) return pid;
    }
    return 0;
}

void UucpLock::Release() {
    for (const std::string& path : paths_)
        if (ReadOnce(path) == ::getpid()) ::unlink(path.c_str());
    paths_.clear();
}

}   // namespace common
