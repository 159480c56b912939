// The communications services on POSIX termios: each call of platform/comm.h on the port
// object (comm_port.h). Opening takes the device for this program alone: the UUCP lock
// before the open, then flock and TIOCEXCL; closing gives it back in the reverse order,
// the lock last. The program's calls touch only the port's rings, apart from the bounded
// waits of the stall rule (comm_stall.h) and the DTR hold of a final close (comm_dtr.h).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/comm.h"
#include "platform/common/com_names.h"
#include "platform/common/device_speed.h"
#include "platform/common/line_speeds.h"
#include "platform/common/uucp_lock.h"
#include "platform/desktop/comm.h"
#include "platform/desktop/comm_carrier.h"
#include "platform/desktop/comm_devices.h"
#include "platform/desktop/comm_dtr.h"
#include "platform/desktop/comm_gone.h"
#include "platform/desktop/comm_port.h"
#include "platform/desktop/comm_report.h"
#include "platform/desktop/comm_settings.h"
#include "platform/desktop/comm_stall.h"
#include "platform/windows.h"

namespace desktop {
namespace {

// The exclusive flag belongs to the tty, not to our descriptor: while anyone else holds
// the tty open it would outlive the close and keep every later opener that is not root
// (a follow-on program among them) off the port.
void ReleaseDescriptor(int fd) {
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    close(fd);
}

}   // namespace

std::optional<PortCounters> Counters(int16_t id) {
    Port* port = FindPort(id);
    if (!port) return std::nullopt;
    return port->counters;
}

bool ReadNotifierEnabled(int16_t id) {
    Port* port = FindPort(id);
    return port && port->readNotifier->isEnabled();
}

bool Stalled(int16_t id) {
    Port* port = FindPort(id);
    return port && port->stalled;
}

void ForgetCalls() {
    StopEveryWatch();
    ForgetEveryDevice();
}

}   // namespace desktop

using common::LineSpeed;
using desktop::FindPort;
using desktop::Port;
using desktop::ReleaseDescriptor;

int16_t OpenComm(const char* name, UINT inQueue, UINT outQueue) {
    // The notifiers that fill the input queue need the application's event loop.
    if (!QCoreApplication::instance()) return IE_DEFAULT;
    if (!name) return IE_BADID;
    std::optional<std::string> path = common::DevicePath(name);
    if (!path) return desktop::ReportBadName(name, IE_BADID);
    if (inQueue == 0 || outQueue == 0) return IE_MEMORY;
    if (!desktop::PortTableHasRoom()) return IE_MEMORY;

    // A name opened before reaches the device of its first open, where the call is, and no
    // other: not one under another path now, nor one that has taken its path since.
    const std::string key = desktop::DeviceKey(name, *path);
    const desktop::KnownDevice* known = desktop::FindKnownDevice(key);
    // A device that is simply gone from a new path fails the open below, as at the start.
    if (known && !desktop::LeadsToDevice(*path, *known) &&
        (desktop::IdentityOfPath(*path) || *path != known->path || !desktop::NodeStands(*known))) {
        if (!desktop::LeadsToDevice(known->path, *known))
            return desktop::ReportDeviceGone(name, *path, known->path, known->label,
                                             desktop::NodeStands(*known), IE_OPEN);
        desktop::ReportDeviceMoved(name, *path, known->path);
        path = known->path;
    }

    // The UUCP lock comes before the open: opening a serial device raises DTR and RTS,
    // which must not disturb a call that another program (pppd, wvdial, minicom) holds.
    common::UucpLock lock;
    if (!lock.Take(*path))
        return desktop::ReportLocked(name, *path, lock.HolderLock(), lock.Holder(), IE_OPEN);
    int fd = open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return desktop::ReportOpenFailed(name, *path, errno,
                                         errno == EBUSY ? IE_OPEN : IE_HARDWARE);
    termios original{};
    if (tcgetattr(fd, &original) != 0) {
        int error = errno;
        close(fd);
        return desktop::ReportOpenFailed(name, *path, error, IE_HARDWARE);
    }
    std::optional<LineSpeed> originalSpeed = common::GetLineSpeed(fd);
    // The lock keeps off every program that takes the same lock (picocom and tio do, and
    // a second dialer); TIOCEXCL keeps off the others, unless they run as root.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return desktop::ReportOpenFailed(name, *path, EBUSY, IE_OPEN);
    }
    ioctl(fd, TIOCEXCL);
    // The path may have been given to another device between the look and the open.
    if (known && !desktop::IsDevice(fd, *known)) {
        ReleaseDescriptor(fd);
        return desktop::ReportDeviceGone(name, *path, known->path, known->label,
                                         desktop::NodeStands(*known), IE_OPEN);
    }
    if (!known) {
        const std::optional<desktop::DeviceIdentity> identity = desktop::IdentityOfDescriptor(fd);
        if (identity)
            desktop::RememberDevice(
                key, {*path, desktop::Label(name, *path), -1, *identity, original, originalSpeed},
                fd);
    }

    termios opened = desktop::SettingsAtOpen(original);
    if (tcsetattr(fd, TCSANOW, &opened) != 0) {
        int error = errno;
        ReleaseDescriptor(fd);
        return desktop::ReportOpenFailed(name, *path, error, IE_HARDWARE);
    }

    // The settings the closes give back are the device's own, as the first open found
    // them: a reopen finds HUPCL off, as the close before the programs left it.
    desktop::StopWatching(key);
    auto port = std::make_unique<Port>(fd, known ? known->settings : original, inQueue, outQueue);
    port->originalSpeed = known ? known->speed : originalSpeed;
    port->lock = std::move(lock);
    port->deviceKey = key;
    desktop::WatchCarrier(*port);
    int16_t id = desktop::AddPort(std::move(port));
    if (id < 0) {
        ReleaseDescriptor(fd);
        return id;
    }
    desktop::ReportOpened(id, name, *path);
    return id;
}

int16_t SetCommState(const DCB* dcb) {
    if (!dcb) return IE_BADID;
    Port* port = FindPort(dcb->Id);
    if (!port) return IE_BADID;
    if (port->dead) return desktop::ReportSettings(*dcb, port->fd, IE_HARDWARE, EIO);

    termios wanted{};
    if (tcgetattr(port->fd, &wanted) != 0)
        return desktop::ReportSettings(*dcb, port->fd, IE_HARDWARE, errno);
    if (int16_t error = desktop::ApplyDcb(*dcb, wanted))
        return desktop::ReportSettings(*dcb, port->fd, error, 0);
    if (tcsetattr(port->fd, TCSANOW, &wanted) != 0)
        return desktop::ReportSettings(*dcb, port->fd, IE_HARDWARE, errno);
    // Any rate, with or without a Bnnn constant; the device reads back what it took, and
    // a rate within 2 % of the one asked for is taken (a USB adapter's nearest rate).
    if (!common::SetLineSpeed(port->fd, *common::RateFor(dcb->BaudRate)))
        return desktop::ReportSettings(*dcb, port->fd, IE_BAUDRATE, errno);
    desktop::ApplyModemLines(*dcb, port->fd);
    port->settled = true;
    return desktop::ReportSettings(*dcb, port->fd, 0, 0);
}

int16_t ReadComm(int16_t id, void* buffer, int16_t size) {
    Port* port = FindPort(id);
    if (!port) return IE_BADID;
    if (!buffer || size <= 0) return 0;
    size_t got = port->in.pop(static_cast<uint8_t*>(buffer), static_cast<size_t>(size));
    port->ResumeInputIfDrained();
    return static_cast<int16_t>(got);
}

int16_t WriteComm(int16_t id, const void* buffer, int16_t size) {
    Port* port = FindPort(id);
    if (!port) return IE_BADID;
    if (!buffer || size <= 0) return 0;
    return desktop::QueueOutput(*port, buffer, size);
}

int16_t GetCommError(int16_t id, COMSTAT* stat) {
    Port* port = FindPort(id);
    if (!port) {
        if (stat) *stat = {};
        return static_cast<int16_t>(CE_MODE);
    }
    if (stat) {
        stat->status = 0;
        stat->cbInQue = static_cast<UINT>(port->in.size());
        stat->cbOutQue = static_cast<UINT>(port->out.size());
    }
    UINT errors = port->errors;
    port->errors = 0;
    return static_cast<int16_t>(errors);
}

int16_t EscapeCommFunction(int16_t id, int16_t function) {
    Port* port = FindPort(id);
    if (!port) return IE_BADID;
    if (function == SETDTR) {
        desktop::RaiseDtr(*port);
    } else if (function == CLRDTR) {
        desktop::DropDtr(*port);
    } else {
        return IE_DEFAULT;
    }
    return 0;
}

int16_t CloseComm(int16_t id) {
    Port* port = FindPort(id);
    if (!port) return IE_BADID;
    desktop::ReportClosed(id);
    port->readNotifier->setEnabled(false);
    port->writeNotifier->setEnabled(false);
    desktop::Drain(*port);
    desktop::GiveBackSettings(*port);
    if (desktop::FinalClose(*port)) {
        desktop::StopWatching(port->deviceKey);
        desktop::ForgetDevice(port->deviceKey);
    } else if (port->lineGone == LINE_STANDS) {
        // A line that went while the port was open has been said already.
        desktop::WatchWhileLetGo(port->deviceKey);
    }

    int fd = port->fd;
    common::UucpLock lock = std::move(port->lock);
    desktop::RemovePort(id);   // the notifiers go before the descriptor
    ReleaseDescriptor(fd);
    lock.Release();   // last: whoever takes the lock next finds the port free
    return 0;
}

int16_t GetCommLabel(int16_t id, char* buffer, int16_t size) {
    const std::string label = FindPort(id) != nullptr ? desktop::PortLabel(id) : std::string();
    return static_cast<int16_t>(wsprintf(buffer, size, "%s", label.c_str()));
}

LONG GetCommRate(int16_t id) {
    Port* port = FindPort(id);
    if (!port || !port->settled) return 0;
    std::optional<common::LineSpeed> speed = common::GetLineSpeed(port->fd);
    return speed ? static_cast<LONG>(speed->output) : 0;
}

int16_t GetCommModemStatus(int16_t id) {
    Port* port = FindPort(id);
    if (!port || port->dead) return -1;
    return desktop::ModemStatus(port->fd);
}

int16_t GetCommLineGone(int16_t id, char* why, int16_t size) {
    Port* port = FindPort(id);
    const int16_t gone = port ? port->lineGone : LINE_STANDS;
    const std::string text = gone != LINE_STANDS ? port->lineGoneText : std::string();
    if (why != nullptr && size > 0) wsprintf(why, size, "%s", text.c_str());
    return gone;
}
