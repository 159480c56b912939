// Where Port leads and whether the dialer can have it, decided as the dialer decides: a
// UUCP lock of another live program, a flock() that another program holds, or the
// exclusive mode (TIOCEXCL) that keeps this user out, is an error; a device that is
// merely open elsewhere opens all the same. The device is opened the way the dialer opens
// it (the UUCP locks looked at first, no settings changed) and closed again at once; only
// when that open says the port is taken are the machine's processes searched for the
// programs to name.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/common/com_names.h"
#include "platform/common/port_holders.h"
#include "platform/common/uucp_lock.h"
#include "tools/check/checks.h"

namespace check {

using common::FlockHolder;
using common::Named;
using common::OpenedBy;
using common::PortHolder;
using common::ProgramName;

namespace {

const std::string FAILED = "; the dialer will say \"Failed to initialize port!\"";

std::string Base(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// A modem that is off or not connected leaves CTS low, and with output flow control by
// CTS (the default) the dialer's first "ATZ" then never leaves the port: the wake waits
// for ever. A USB adapter may report the line a moment after the open.
bool CtsStaysOff(int fd) {
    for (int look = 0; look < 10; ++look) {
        int bits = 0;
        if (::ioctl(fd, TIOCMGET, &bits) != 0) return false;   // no modem lines (a pty)
        if (bits & TIOCM_CTS) return false;
        ::usleep(10000);
    }
    return true;
}

}   // namespace

void CheckPort(const FileKeys& keys, const Environment& env, Findings& findings) {
    std::string port = keys.Read("Comm", "Port");
    int line = keys.LineOf("Comm", "Port");
    std::optional<std::string> device = common::DevicePath(port);
    if (!device) {
        findings.Add(line, Severity::Error, "Port " + Quoted(port) + " names no device" + FAILED);
        return;
    }
    findings.Add(line, Severity::Note, "Port " + Quoted(port) + " is " + *device);
    struct stat st {};
    if (::stat(device->c_str(), &st) != 0) {
        findings.Add(line, Severity::Error, *device + " does not exist" + FAILED);
        return;
    }
    if (!S_ISCHR(st.st_mode)) {
        findings.Add(line, Severity::Error,
                     *device + " is not a character device, so no serial port");
        return;
    }
    char real[PATH_MAX];
    std::string target = ::realpath(device->c_str(), real) ? std::string(real) : *device;
    if (Base(target).rfind("ttyS", 0) == 0) {
        std::ifstream type(env.sysTty + "/" + Base(target) + "/type");
        int uart = -1;
        if (type >> uart && uart == 0) {
            findings.Add(line, Severity::Error, target + " has no UART behind it" + FAILED);
            return;
        }
    }

    // The live UUCP lock of another program, as the dialer looks for it and names it (the
    // lock of the path Port leads to, then of the device a link leads to). A stale lock
    // is left for the dialer to remove: a check changes nothing.
    std::string lockPath;
    if (pid_t pid = common::LiveLockHolder(*device, false, &lockPath)) {
        const std::string held = target + " is in use by " + ProgramName(env.proc, pid) + " (pid " +
                                 std::to_string(pid) + "), which holds its lock " + lockPath;
        if (env.busyPortIsError)
            findings.Add(line, Severity::Error, held + FAILED + " until that program ends");
        else
            findings.Add(line, Severity::Note, held + " now");
        return;
    }
    if (!env.openPort) return;
    int fd = ::open(device->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int error = errno;
        if (error == EACCES || error == EPERM)
            findings.Add(line, Severity::Error,
                         *device + " cannot be opened for reading and writing by this user");
        else if (error == EBUSY)
            findings.Add(line, Severity::Error,
                         target + " is in exclusive use (TIOCEXCL) by " +
                             Named(OpenedBy(env.proc, target)) + FAILED +
                             " until that program closes it");
        else
            findings.Add(line, Severity::Error,
                         target + " cannot be opened: " + std::strerror(error) + FAILED);
        return;
    }
    termios settings{};
    bool terminal = ::tcgetattr(fd, &settings) == 0;
    bool locked = terminal && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    int exclusive = 0;
    if (terminal && ::ioctl(fd, TIOCGEXCL, &exclusive) != 0) exclusive = 0;
    bool ctsOff =
        terminal && !locked && (keys.ReadInt("Comm", "OutxCtsFlow") & 1) && CtsStaysOff(fd);
    ::close(fd);   // lets go of the flock() taken above, if it was taken

    if (!terminal) {
        findings.Add(line, Severity::Error, target + " is not a serial port" + FAILED);
        return;
    }
    if (locked || exclusive) {
        std::vector<PortHolder> open = OpenedBy(env.proc, target);
        std::vector<PortHolder> named;
        if (locked) {
            if (pid_t pid = FlockHolder(env.proc, st))
                named.push_back({pid, ProgramName(env.proc, pid)});
            if (named.empty()) named = open;
            findings.Add(line, Severity::Error,
                         target + " is locked (flock) by " + Named(named) + FAILED +
                             " while the lock is held");
        } else {
            // Only root gets past another program's exclusive mode.
            named = open;
            findings.Add(line, Severity::Note,
                         target + " is in exclusive use (TIOCEXCL) by " + Named(named) +
                             "; only root can open it meanwhile");
        }
        std::vector<PortHolder> others;
        for (const PortHolder& h : open) {
            bool told = false;
            for (const PortHolder& n : named) told = told || n.pid == h.pid;
            if (!told) others.push_back(h);
        }
        if (!others.empty())
            findings.Add(line, Severity::Note,
                         target + " is also open in " + Named(others) + ", which takes no lock");
        return;
    }
    if (ctsOff) {
        int ctsLine = keys.LineOf("Comm", "OutxCtsFlow");
        findings.Add(ctsLine ? ctsLine : line, Severity::Warning,
                     "CTS is off on " + target +
                         " and OutxCtsFlow is on, so the dialer's \"ATZ\" waits for CTS and "
                         "the modem never answers (\"Detecting modem...\" for ever): is the "
                         "modem switched on and connected? A cable without CTS needs "
                         "OutxCtsFlow=0");
    }
}

}   // namespace check
