#include "platform/common/call_mark.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/common/write_all.h"

namespace common {
namespace {

// The pid a mark names; 0 when there is none or its text is no pid.
pid_t ReadMark(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return 0;
    char text[32];
    ssize_t n;
    do n = ::read(fd, text, sizeof text - 1);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    char* end = nullptr;
    long pid = std::strtol(text, &end, 10);   // leading blanks are the padding
    if (end == text || *end != '\n' || pid <= 0 || pid > INT32_MAX) return 0;
    return static_cast<pid_t>(pid);
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The folder, made if it is missing; false when it is not a folder of this user's alone.
bool MakeFolder(const std::string& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0077) == 0;
}

}   // namespace

std::string CallMarkFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return {};
    return std::string(runtime) + "/velmora";
}

std::string CallMarkPath(dev_t device) {
    const std::string folder = CallMarkFolder();
    if (folder.empty()) return {};
    return folder + "/call-" + std::to_string(major(device)) + "." + std::to_string(minor(device));
}

bool MarkCall(dev_t device, const std::string& path) {
    const std::string mark = CallMarkPath(device);
    if (mark.empty() || !MakeFolder(CallMarkFolder())) return false;
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10ld\n", static_cast<long>(::getpid()));
    // The device's path is for people: a line end in it would end the line early.
    std::string shown = path;
    for (char& c : shown)
        if (c == '\n' || c == '\r') c = '?';
    const std::string temporary = mark + ".new-" + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, std::string(pid) + shown + "\n");
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), mark.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void UnmarkCall(dev_t device) {
    const std::string mark = CallMarkPath(device);
    if (!mark.empty() && ReadMark(mark) == ::getpid()) ::unlink(mark.c_str());
}

pid_t CallMarkHolder(dev_t device) {
    const std::string mark = CallMarkPath(device);
    if (mark.empty()) return 0;
    const pid_t pid = ReadMark(mark);
    return pid > 0 && Alive(pid) ? pid : 0;
}

}   // namespace common
