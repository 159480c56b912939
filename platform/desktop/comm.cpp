// The communications services on POSIX termios.
//
// A port is a non-blocking descriptor with two rings in user space: the input queue,
// filled by a read notifier from the event loop, and the output queue, emptied by
// WriteComm itself and, for what the device did not take at once, by a write notifier.
// The program's calls touch only the rings, apart from WriteComm's bounded wait for room
// (once, until the device takes bytes again), the bounded drain of CloseComm and of a DTR
// drop, and the half-second that a final close holds DTR low, so nothing the program
// calls waits on the line for long.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/comm.h"
#include "platform/common/com_names.h"
#include "platform/common/device_speed.h"
#include "platform/common/line_speeds.h"
#include "platform/common/trace_log.h"
#include "platform/common/uucp_lock.h"
#include "platform/desktop/comm.h"
#include "platform/desktop/comm_report.h"
#include "platform/desktop/comm_ring.h"
#include "platform/trace_events.h"
#include "platform/windows.h"

namespace desktop {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int MAX_PORTS = 16;

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// The exclusive flag belongs to the tty, not to our descriptor: while anyone else holds
// the tty open it would outlive the close and keep every later opener that is not root
// (a follow-on program among them) off the port.
void ReleaseDescriptor(int fd) {
    ioctl(fd, TIOCNXCL);
    flock(fd, LOCK_UN);
    close(fd);
}

struct Port {
    Port(int descriptor, const termios& saved, size_t inQueue, size_t outQueue)
        : fd(descriptor), original(saved), in(inQueue), out(outQueue) {
        readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        writeNotifier->setEnabled(false);
        QObject::connect(readNotifier.get(), &QSocketNotifier::activated, readNotifier.get(),
                         [this] { OnReadable(); });
        QObject::connect(writeNotifier.get(), &QSocketNotifier::activated, writeNotifier.get(),
                         [this] { Flush(); });
    }

    void OnReadable() {
        ++counters.readActivations;
        if (in.room() == 0) {
            PauseInput();
            return;
        }
        iovec spans[2];
        int pieces = in.freeSpans(spans);
        ssize_t got = readv(fd, spans, pieces);
        ++counters.reads;
        if (got > 0) {
            ReportReceived(spans, pieces, static_cast<size_t>(got));
            in.commit(static_cast<size_t>(got));
            counters.bytesRead += static_cast<uint64_t>(got);
            if (in.room() == 0) PauseInput();
        } else if (got == 0) {
            // A tty also reads 0 for an end-of-file character in canonical mode, or with
            // VMIN 0 (settings another program may have left before SetCommState): only
            // a hang-up, which poll() reports, means the line is gone.
            pollfd probe{fd, POLLIN, 0};
            if (poll(&probe, 1, 0) == 1 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)))
                LineGone();
        } else if (errno != EAGAIN && errno != EINTR) {
            LineGone();
        }
    }

    // A full queue stops reading until the program has drained half of it, so a slow
    // consumer does not turn every byte it takes into a read() of one byte. Meanwhile
    // the bytes wait in the kernel, whose flow control (when configured) holds the peer.
    void PauseInput() {
        inputPaused = true;
        readNotifier->setEnabled(false);
    }
    void ResumeInputIfDrained() {
        if (inputPaused && in.room() >= std::max<size_t>(1, in.capacity() / 2)) {
            inputPaused = false;
            if (!dead) readNotifier->setEnabled(true);
        }
    }

    // Sends what the device takes now; the write notifier carries on with the rest.
    void Flush() {
        while (!dead && !out.empty()) {
            iovec spans[2];
            int pieces = out.usedSpans(spans);
            size_t offered = out.size();
            ssize_t sent = writev(fd, spans, pieces);
            ++counters.writes;
            if (sent > 0) {
                stalled = false;   // the device takes bytes again
                out.consume(static_cast<size_t>(sent));
                counters.bytesWritten += static_cast<uint64_t>(sent);
                if (static_cast<size_t>(sent) < offered) break;
            } else if (sent < 0 && errno == EINTR) {
                continue;
            } else if (sent < 0 && errno != EAGAIN) {
                LineGone();
            } else {
                break;
            }
        }
        if (!dead) writeNotifier->setEnabled(!out.empty());
    }

    // Waits until the device takes bytes or `deadline` passes; false when it is gone.
    bool WaitWritable(Clock::time_point deadline) {
        pollfd probe{fd, POLLOUT, 0};
        int ready = poll(&probe, 1, MillisecondsLeft(deadline));
        if (ready < 0 && errno != EINTR) {
            LineGone();
        } else if (ready == 1 && (probe.revents & (POLLERR | POLLHUP | POLLNVAL))) {
            LineGone();
        }
        return !dead;
    }

    // An unplugged adapter or a closed pseudo-terminal master keeps the descriptor
    // readable for ever; the notifiers go quiet so that the event loop does not spin, and
    // the error is reported once.
    void LineGone() {
        if (dead) return;
        dead = true;
        errors |= CE_IOE;
        readNotifier->setEnabled(false);
        writeNotifier->setEnabled(false);
        out.clear();
    }

    // A send that gives up throws away what has not left, the queue and the driver's
    // buffer: a cut text must never reach the modem later, nor a later line be joined
    // to it ("ATDT55" and then "ATDT5551234\r" dial a wrong number).
    void Discard() {
        int pending = 0;
        if (dead || ioctl(fd, TIOCOUTQ, &pending) != 0 || pending < 0) pending = 0;
        if (size_t lost = out.size() + static_cast<size_t>(pending))
            common::Trace(TRACE_DISCARDED, std::to_string(lost) + " bytes that had not left");
        out.clear();
        if (dead) return;
        tcflush(fd, TCOFLUSH);
        writeNotifier->setEnabled(false);
    }

    // Bounded, unlike tcdrain(): a port held by flow control must not keep the status
    // window from closing. A line that has stalled gets no time at all, and one that
    // runs out of time counts as stalled and loses what has not left, so that no two
    // drains wait in a row.
    void Drain() {
        auto deadline = Clock::now() + std::chrono::milliseconds(stalled ? 0 : COMM_WRITE_STALL_MS);
        while (!dead && !out.empty() && MillisecondsLeft(deadline) > 0) {
            if (WaitWritable(deadline)) Flush();
        }
        if (!dead && !out.empty()) {
            stalled = true;
            Discard();
        }
        int pending = 0;
        while (!dead && ioctl(fd, TIOCOUTQ, &pending) == 0 && pending > 0) {
            if (MillisecondsLeft(deadline) == 0) {
                // Otherwise close() waits for the driver's own closing delay (30 s).
                tcflush(fd, TCOFLUSH);
                break;
            }
            poll(nullptr, 0, std::min(10, MillisecondsLeft(deadline)));
        }
    }

    int fd;
    termios original;
    std::optional<common::LineSpeed> originalSpeed;
    common::UucpLock lock;   // given back with the port, before the follow-on programs start
    Ring in;
    Ring out;
    UINT errors = 0;
    bool dead = false;
    bool settled = false;   // SetCommState has set the line since the open
    bool inputPaused = false;
    // A write waited its whole stall for room and the device has taken nothing since:
    // later writes and the close's drain give up at once instead of waiting again. The
    // queue is empty while it lasts (the give-up discarded it).
    bool stalled = false;
    // DTR dropped by the program (EscapeCommFunction CLRDTR) and not raised since.
    std::optional<Clock::time_point> dtrDroppedAt;
    PortCounters counters;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
};

std::array<std::unique_ptr<Port>, MAX_PORTS> g_ports;

Port* FindPort(int id) {
    if (id < 0 || id >= MAX_PORTS) return nullptr;
    return g_ports[static_cast<size_t>(id)].get();
}

}   // namespace

int16_t ApplyDcb(const DCB& dcb, termios& t) {
    if (!common::RateFor(dcb.BaudRate)) return IE_BAUDRATE;
    static constexpr tcflag_t SIZES[] = {CS5, CS6, CS7, CS8};
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8) return IE_BYTESIZE;
    if (dcb.Parity > SPACEPARITY) return IE_DEFAULT;
    if (dcb.StopBits > TWOSTOPBITS) return IE_DEFAULT;

    cfmakeraw(&t);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | IGNPAR | PARMRK | IUCLC);
    // HUPCL off: closing the port before the follow-on programs take it over must not
    // drop DTR, which would make the modem hang up the call they are meant to use.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= CREAD | CLOCAL | SIZES[dcb.ByteSize - 5];

    switch (dcb.Parity) {
    case ODDPARITY: t.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: t.c_cflag |= PARENB; break;
    case MARKPARITY: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case SPACEPARITY: t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
    }
    // One and a half stop bits have no termios code; with 5 data bits an 8250-family
    // UART sends 1.5 for CSTOPB anyway, and two are always safe for the receiver.
    if (dcb.StopBits != ONESTOPBIT) t.c_cflag |= CSTOPB;
    if (dcb.fParity) t.c_iflag |= INPCK;
    if (dcb.fOutxCtsFlow) t.c_cflag |= CRTSCTS;
    if (dcb.fOutX) t.c_iflag |= IXON;
    if (dcb.fInX) t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return 0;
}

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

}   // namespace desktop

using common::LineSpeed;
using desktop::Clock;
using desktop::FindPort;
using desktop::MillisecondsLeft;
using desktop::Port;
using desktop::ReleaseDescriptor;

int16_t OpenComm(const char* name, UINT inQueue, UINT outQueue) {
    // The notifiers that fill the input queue need the application's event loop.
    if (!QCoreApplication::instance()) return IE_DEFAULT;
    if (!name) return IE_BADID;
    std::optional<std::string> path = common::DevicePath(name);
    if (!path) return desktop::ReportBadName(name, IE_BADID);
    if (inQueue == 0 || outQueue == 0) return IE_MEMORY;
    auto slot = std::find(desktop::g_ports.begin(), desktop::g_ports.end(), nullptr);
    if (slot == desktop::g_ports.end()) return IE_MEMORY;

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

    // Until SetCommState the port keeps its settings, but nothing may wait for carrier
    // and nothing may hang up the line if we end early.
    termios opened = original;
    opened.c_cflag |= CLOCAL;
    opened.c_cflag &= ~HUPCL;
    if (tcsetattr(fd, TCSANOW, &opened) != 0) {
        int error = errno;
        ReleaseDescriptor(fd);
        return desktop::ReportOpenFailed(name, *path, error, IE_HARDWARE);
    }

    *slot = std::make_unique<Port>(fd, original, inQueue, outQueue);
    (*slot)->originalSpeed = originalSpeed;
    (*slot)->lock = std::move(lock);
    auto id = static_cast<int16_t>(slot - desktop::g_ports.begin());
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

    // With CRTSCTS the kernel drives RTS for input flow control. A pseudo-terminal has no
    // modem lines and refuses these calls, which costs nothing.
    int raise = 0, lower = 0;
    (dcb->fDtrDisable ? lower : raise) |= TIOCM_DTR;
    if (!dcb->fOutxCtsFlow) (dcb->fRtsDisable ? lower : raise) |= TIOCM_RTS;
    if (raise) ioctl(port->fd, TIOCMBIS, &raise);
    if (lower) ioctl(port->fd, TIOCMBIC, &lower);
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
    // The line is gone: the bytes are dropped, and the negative count (an error, with
    // every byte accounted for) lets a send loop finish instead of retrying for ever.
    if (port->dead) return static_cast<int16_t>(-size);

    port->Flush();
    if (!port->dead && port->out.room() == 0 && !port->stalled) {
        auto deadline = Clock::now() + std::chrono::milliseconds(COMM_WRITE_STALL_MS);
        while (!port->dead && port->out.room() == 0 && MillisecondsLeft(deadline) > 0) {
            if (port->WaitWritable(deadline)) port->Flush();
        }
    }
    if (port->dead) return static_cast<int16_t>(-size);
    if (port->out.room() == 0) {
        port->stalled = true;
        port->errors |= CE_TXFULL;
        port->Discard();
        return 0;
    }
    auto taken = static_cast<int16_t>(
        port->out.push(static_cast<const uint8_t*>(buffer), static_cast<size_t>(size)));
    port->Flush();
    if (port->stalled) {
        // Still stalled: the device took none of these bytes, which are all the queue
        // holds. They are not accepted, so that nothing waits to follow a cut text.
        port->errors |= CE_TXFULL;
        port->Discard();
        return port->dead ? static_cast<int16_t>(-size) : 0;
    }
    common::TraceSent(
        std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(taken)));
    return port->dead ? static_cast<int16_t>(-taken) : taken;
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
    int dtr = TIOCM_DTR;
    // A pseudo-terminal has no modem lines and refuses both calls, which costs nothing.
    if (function == SETDTR) {
        ioctl(port->fd, TIOCMBIS, &dtr);
        port->dtrDroppedAt.reset();
    } else if (function == CLRDTR) {
        // The line the program sent last goes out before DTR drops under it.
        port->Drain();
        ioctl(port->fd, TIOCMBIC, &dtr);
        port->dtrDroppedAt = Clock::now();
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
    port->Drain();

    // A close after the program dropped DTR is the final one: DTR stays low long enough
    // for the modem to hang up, and the device gets back the HUPCL it came with.
    // Any other close keeps HUPCL cleared: the follow-on programs open the port after it
    // and expect the call to be still up.
    const bool finalClose = port->dtrDroppedAt.has_value();
    if (finalClose) {
        auto until = *port->dtrDroppedAt + std::chrono::milliseconds(COMM_DTR_DROP_MS);
        while (MillisecondsLeft(until) > 0) poll(nullptr, 0, MillisecondsLeft(until));
    }
    termios restored = port->original;
    if (!finalClose) restored.c_cflag &= ~HUPCL;
    tcsetattr(port->fd, TCSANOW, &restored);
    if (port->originalSpeed) common::RestoreLineSpeed(port->fd, *port->originalSpeed);

    int fd = port->fd;
    common::UucpLock lock = std::move(port->lock);
    desktop::g_ports[static_cast<size_t>(id)].reset();   // the notifiers go before the descriptor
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
