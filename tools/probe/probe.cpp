#include "tools/probe/probe.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <utility>

#include "platform/common/call_mark.h"
#include "platform/common/com_names.h"
#include "platform/common/device_speed.h"
#include "platform/common/port_advice.h"
#include "platform/common/port_holders.h"
#include "platform/common/printable.h"
#include "platform/common/uucp_lock.h"
#include "tools/common/keys.h"

namespace probe {

const std::vector<unsigned> SPEEDS = {115200, 57600, 38400, 19200, 9600, 4800, 2400, 1200, 300};

namespace {

// Tried in turn once the modem answers; the last is what it has just accepted. The
// first puts the modem in the state the dialer relies on: results as words (V1), not
// suppressed (Q0), a hang-up when DTR drops (&D2: the final close ends the call that
// way too) and a carrier signal that follows the carrier (&C1), written without spaces
// to fit the 19 characters the dialer reads of Init; the next one leaves the last two
// out for a modem that refuses them. None has &F, as wvdialconf's have none: the dialer
// sends Init right after ATZ, and the factory settings would undo the profile that ATZ
// has just loaded (the country code, S-registers, &K flow control) at every call.
const char* const INITS[] = {"ATE1V1Q0&D2&C1", "ATE1V1Q0", "AT"};

// What is kept of a device's answer to one command: a device that answers OK and then
// floods the line must not fill the skeleton (nor memory) with what it sends.
constexpr size_t MAX_ANSWER_LINES = 4;
constexpr size_t MAX_ANSWER_LINE = 80;   // bytes; a longer line is cut and marked "..."

// "picocom (pid 42)", as the dialer names a port's holder; "another program" when /proc
// names none.
std::string Holders(const std::string& path) {
    return common::Named(common::HoldersOf("/proc", path));
}

std::string Canonical(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : path;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> Names(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            if (name[0] != '.' && name.size() > prefix.size() &&
                name.compare(0, prefix.size(), prefix) == 0)
                out.push_back(name);
        }
        ::closedir(d);
    }
    // ttyS2 before ttyS10.
    std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return out;
}

// An 8250-family port that the kernel found hardware for has a type other than 0
// (PORT_UNKNOWN); the many ttyS devices without one read 0.
bool HasUart(const Roots& roots, const std::string& ttyName) {
    std::ifstream type(roots.sysTty + "/" + ttyName + "/type");
    int uart = 0;
    return static_cast<bool>(type >> uart) && uart != 0;
}

// The COM name that the dialer maps to the device, if any.
std::string ComNameFor(const std::string& canonical) {
    for (unsigned n = 1; n <= 99; ++n) {
        std::string name = "COM" + std::to_string(n);
        std::optional<std::string> path = common::DevicePath(name);
        if (path && Exists(*path) && Canonical(*path) == canonical) return name;
    }
    return {};
}

std::string ShellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

class Line {
public:
    Line(int fd, const std::atomic<bool>* cancel) : fd_(fd), cancel_(cancel) {}

    bool Cancelled() const { return cancel_ && cancel_->load(std::memory_order_relaxed); }

    struct Answer {
        bool ok = false;
        bool error = false;
        std::vector<std::string> lines;   // between the echo and the result
    };

    // Sends the command with CR and collects the answer until OK or ERROR, or until
    // waitMs have passed.
    Answer Command(const std::string& command, int waitMs) {
        Answer a;
        ::tcflush(fd_, TCIFLUSH);
        std::string out = command + "\r";
        if (::write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size())) return a;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        std::string pending;
        bool skipping = false;   // the rest of a line that was too long
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || Cancelled()) return a;
            pollfd p{fd_, POLLIN, 0};
            int slice = static_cast<int>(left.count());
            if (cancel_) slice = std::min(slice, CANCEL_LOOK_MS);
            int r = ::poll(&p, 1, slice);
            if (r == 0 && std::chrono::steady_clock::now() < deadline) continue;
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return a;
            char buffer[256];
            ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) return a;   // the line is gone (a hang-up)
            pending.append(buffer, static_cast<size_t>(n));
            size_t end;
            while ((end = pending.find_first_of("\r\n")) != std::string::npos) {
                std::string text = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (std::exchange(skipping, false)) continue;
                while (!text.empty() && text.back() == ' ') text.pop_back();
                if (text.empty() || Same(text, command)) continue;
                if (text == "OK") {
                    a.ok = true;
                    return a;
                }
                if (text == "ERROR") {
                    a.error = true;
                    return a;
                }
                Keep(a, text);
            }
            if (pending.size() > MAX_ANSWER_LINE) {
                if (!skipping) Keep(a, pending);
                skipping = true;
                pending.clear();
            }
        }
    }

private:
    static void Keep(Answer& a, const std::string& text) {
        if (a.lines.size() >= MAX_ANSWER_LINES) return;
        a.lines.push_back(text.size() > MAX_ANSWER_LINE ? text.substr(0, MAX_ANSWER_LINE) + "..."
                                                        : text);
    }
    static bool Same(const std::string& a, const std::string& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(a[i])) !=
                std::toupper(static_cast<unsigned char>(b[i])))
                return false;
        return true;
    }
    int fd_;
    const std::atomic<bool>* cancel_;
};

}   // namespace

std::vector<Device> FindDevices(const Roots& roots) {
    std::vector<Device> out;
    std::set<std::string> seen;
    auto add = [&](const std::string& path, const std::string& stable) {
        if (!Exists(path)) return;
        std::string canonical = Canonical(path);
        if (!seen.insert(canonical).second) {
            // A by-id link for a device already listed: keep it as the stable name.
            for (Device& d : out)
                if (d.path == canonical && stable != canonical) d.stable = stable;
            return;
        }
        out.push_back({canonical, stable, ComNameFor(canonical)});
    };
    for (const std::string& name : Names(roots.dev, "ttyS"))
        if (HasUart(roots, name)) add(roots.dev + "/" + name, roots.dev + "/" + name);
    for (const char* prefix : {"ttyUSB", "ttyACM"})
        for (const std::string& name : Names(roots.dev, prefix))
            add(roots.dev + "/" + name, roots.dev + "/" + name);
    const std::string byId = roots.dev + "/serial/by-id";
    for (const std::string& name : Names(byId, "")) add(byId + "/" + name, byId + "/" + name);
    const std::string dos = common::DosDevicesFolder();
    if (!dos.empty())
        for (const std::string& name : Names(dos, "com"))
            if (common::ComNumber(name)) add(dos + "/" + name, dos + "/" + name);
    return out;
}

Device NamedDevice(const std::string& name, const Roots&) {
    std::string path = name;
    if (name.find('/') == std::string::npos)
        if (std::optional<std::string> p = common::DevicePath(name)) path = *p;
    std::string canonical = Canonical(path);
    struct stat st {};
    bool link = ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !common::ComNumber(name);
    return {canonical, link ? path : canonical, ComNameFor(canonical)};
}

Found ProbeDevice(const Device& device, const ProbeOptions& options) {
    Found f;
    // The dialer's call: its port may be free (the follow-on programs have not opened it
    // yet, or one opens and closes it), and the open alone would raise DTR.
    struct stat node {};
    if (::stat(device.path.c_str(), &node) == 0 && S_ISCHR(node.st_mode)) {
        if (pid_t dialer = common::CallMarkHolder(node.st_rdev)) {
            f.status = Found::Status::InCall;
            f.heldBy = common::Named({{dialer, common::ProgramName("/proc", dialer)}});
            f.why = "a call of " + f.heldBy;
            return f;
        }
    }
    // The UUCP lock of pppd, wvdial, minicom and the dialer, before the open: opening a
    // serial device raises DTR and RTS, which must not disturb another program's call.
    common::UucpLock lock;
    if (!lock.Take(device.path)) {
        f.status = Found::Status::Busy;
        f.heldBy = common::Named({{lock.Holder(), common::ProgramName("/proc", lock.Holder())}});
        f.why = "locked by " + f.heldBy + ", " + lock.HolderLock();
        return f;
    }
    int fd = ::open(device.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        f.error = error;
        f.status = error == EBUSY ? Found::Status::Busy : Found::Status::Failed;
        // What to do about it, in the dialer's words.
        if (error == EBUSY) {
            f.heldBy = Holders(device.path);
            f.why = "held exclusively by " + f.heldBy;
        } else if (error == EACCES || error == EPERM) {
            f.why = std::strerror(error) + common::PortAdvice(nullptr, device.path, error);
        } else {
            f.why = std::strerror(error);
        }
        return f;
    }
    // Held with TIOCEXCL (as the dialer holds its port): the open above succeeds anyway
    // for root, who must not take the port from under its holder either.
    int exclusive = 0;
    if (::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive) {
        ::close(fd);
        f.status = Found::Status::Busy;
        f.heldBy = Holders(device.path);
        f.why = "held exclusively by " + f.heldBy;
        return f;
    }
    // The same lock as the dialer's, picocom's and tio's: a port one of them holds is busy.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        f.status = Found::Status::Busy;
        f.heldBy = Holders(device.path);
        f.why = "locked by " + f.heldBy;
        return f;
    }
    // A modem online (a call that another program made, or one that outlived its
    // dialer): "AT" would reach the host. The device is closed as found, except that the
    // last close must not hang up: with nobody else on it, hang-up-on-close goes off, as
    // the dialer leaves a port it lets go.
    int lines = 0;
    if (::ioctl(fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CD)) {
        termios kept{};
        if (::tcgetattr(fd, &kept) == 0 && (kept.c_cflag & HUPCL) &&
            common::OpenedBy("/proc", Canonical(device.path)).empty()) {
            kept.c_cflag &= ~HUPCL;
            ::tcsetattr(fd, TCSANOW, &kept);
        }
        ::flock(fd, LOCK_UN);
        ::close(fd);
        f.status = Found::Status::InCall;
        f.why = "carrier (DCD) is on";
        return f;
    }
    termios original{};
    if (::tcgetattr(fd, &original) != 0) {
        f.why = "not a serial device";
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return f;
    }
    ::ioctl(fd, TIOCEXCL);
    // termios keeps a rate without a Bnnn constant (12345) only through termios2: the
    // restore puts back exactly this, as the dialer's close does.
    const std::optional<common::LineSpeed> originalSpeed = common::GetLineSpeed(fd);

    termios t = original;
    ::cfmakeraw(&t);
    t.c_cflag |= CLOCAL | CREAD;
    // No hang-up on close, no flow control that a silent device could stall us with.
    t.c_cflag &= ~(HUPCL | CRTSCTS);
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    Line line(fd, options.cancel);
    f.status = Found::Status::Silent;
    const bool raw = ::tcsetattr(fd, TCSANOW, &t) == 0;
    for (unsigned speed : SPEEDS) {
        if (line.Cancelled()) break;
        // Set as the dialer sets it (its Bnnn constant), and taken by the same rule: a
        // rate the device reads back within 2 % of it (a USB adapter's nearest rate), so
        // that the skeleton's Speed is one the dialer's set-up takes on this device.
        if (!raw || !common::SetLineSpeed(fd, speed)) continue;
        if (line.Command("AT", options.waitMs).ok) {
            f.status = Found::Status::Modem;
            f.speed = speed;
            break;
        }
    }
    if (f.status == Found::Status::Modem) {
        f.ati = line.Command("ATI", options.waitMs).lines;
        f.ati3 = line.Command("ATI3", options.waitMs).lines;
        for (const char* init : INITS) {
            if (line.Command(init, options.waitMs).ok) {
                f.init = init;
                break;
            }
        }
        // Back to the modem's stored settings.
        line.Command("ATZ", options.waitMs);
    }
    if (line.Cancelled()) {
        f = Found{};
        f.status = Found::Status::Stopped;
        f.why = "stopped";
    }

    ::tcflush(fd, TCIOFLUSH);
    ::tcsetattr(fd, TCSANOW, &original);
    if (originalSpeed) common::RestoreLineSpeed(fd, *originalSpeed);
    ::ioctl(fd, TIOCNXCL);
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return f;
}

unsigned FreeComNumber(const Roots& roots) {
    for (unsigned n = 1; n <= 99; ++n) {
        std::string link = common::ComLinkPath(n);
        if (!link.empty() && Exists(link)) continue;
        std::string tty = "ttyS" + std::to_string(n - 1);
        if (Exists(roots.dev + "/" + tty) && HasUart(roots, tty)) continue;
        return n;
    }
    return 0;
}

std::string SkeletonPort(const Device& device, const Roots& roots) {
    return device.com.empty() ? "COM" + std::to_string(FreeComNumber(roots)) : device.com;
}

std::vector<SkeletonKey> SkeletonKeys(const std::string& port, const Found& found) {
    std::vector<SkeletonKey> out = {
        {"Comm", "Port", port},
        {"Comm", "Speed", std::to_string(found.speed)},
        {"Modem", "Init", found.init.empty() ? std::string("AT") : found.init},
        {"Modem", "OK", "OK"},
    };
    // The dial state's result texts, as the table lists them.
    for (size_t i = 0; i < SessionKeyCount; ++i)
        if (SessionKeys[i].dialSlot >= 0)
            out.push_back({"Modem", SessionKeys[i].name,
                           SessionKeys[i].textDefault ? SessionKeys[i].textDefault : ""});
    return out;
}

std::string Skeleton(const Device& device, const Found& found, const Roots& roots) {
    auto answer = [](const std::vector<std::string>& lines) {
        std::string out;
        for (const std::string& l : lines) out += (out.empty() ? "" : " / ") + common::Printable(l);
        return out.empty() ? std::string("(no answer)") : out;
    };
    std::string out = "; A modem on " + common::Printable(device.path) + " at " +
                      std::to_string(found.speed) + " bit/s (velmora-probe)\n";
    out += "; ATI: " + answer(found.ati) + "\n";
    out += "; ATI3: " + answer(found.ati3) + "\n";
    const std::string port = SkeletonPort(device, roots);
    if (device.com.empty()) {
        std::string link = common::ComLinkPath(common::ComNumber(port));
        if (link.empty()) {
            out += "; " + common::Printable(device.path) +
                   " is not a COM port yet, and without HOME or\n";
            out += "; XDG_CONFIG_HOME the dialer has no dosdevices folder to map it in.\n";
        } else {
            std::string dir = link.substr(0, link.rfind('/'));
            out += "; " + common::Printable(device.path) + " is not a COM port yet; map it to " +
                   port + " with:\n";
            out += ";   mkdir -p " + ShellQuoted(dir) + " && ln -s " + ShellQuoted(device.stable) +
                   " " + ShellQuoted(link) + "\n";
        }
    }
    std::string section;
    for (const SkeletonKey& k : SkeletonKeys(port, found)) {
        if (k.section != section) {
            out += (section.empty() ? "[" : "\n[") + k.section + "]\n";
            section = k.section;
        }
        out += k.key + "=" + k.value + "\n";
    }
    return out;
}

}   // namespace probe
