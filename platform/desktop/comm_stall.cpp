#include "platform/desktop/comm_stall.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/common/trace_log.h"
#include "platform/trace_events.h"

namespace desktop {
namespace {

// Waits until the device takes bytes or `deadline` passes; false when it is gone.
bool WaitWritable(Port& port, Clock::time_point deadline) {
    pollfd probe{port.fd, POLLOUT, 0};
    int ready = poll(&probe, 1, MillisecondsLeft(deadline));
    if (ready < 0 && errno != EINTR) {
        port.LineGone(LINE_FAILED,
                      std::string("waiting for the device failed: ") + std::strerror(errno));
    } else if (ready == 1 && (probe.revents & (POLLHUP | POLLNVAL))) {
        port.LineGone(LINE_HUNG_UP, "the device reported a hang-up");
    } else if (ready == 1 && (probe.revents & POLLERR)) {
        port.LineGone(LINE_FAILED, "the device reported an error");
    }
    return !port.dead;
}

}   // namespace

int16_t QueueOutput(Port& port, const void* buffer, int16_t size) {
    // The line is gone: the bytes are dropped, and the negative count (an error, with
    // every byte accounted for) lets a send loop finish instead of retrying for ever.
    if (port.dead) return static_cast<int16_t>(-size);

    port.Flush();
    if (!port.dead && port.out.room() == 0 && !port.stalled) {
        auto deadline = Clock::now() + std::chrono::milliseconds(COMM_WRITE_STALL_MS);
        while (!port.dead && port.out.room() == 0 && MillisecondsLeft(deadline) > 0) {
            if (WaitWritable(port, deadline)) port.Flush();
        }
    }
    if (port.dead) return static_cast<int16_t>(-size);
    if (port.out.room() == 0) {
        port.stalled = true;
        port.errors |= CE_TXFULL;
        Discard(port);
        return 0;
    }
    auto taken = static_cast<int16_t>(
        port.out.push(static_cast<const uint8_t*>(buffer), static_cast<size_t>(size)));
    port.Flush();
    if (port.stalled) {
        // Still stalled: the device took none of these bytes, which are all the queue
        // holds. They are not accepted, so that nothing waits to follow a cut text.
        port.errors |= CE_TXFULL;
        Discard(port);
        return port.dead ? static_cast<int16_t>(-size) : 0;
    }
    common::TraceSent(
        std::string_view(static_cast<const char*>(buffer), static_cast<size_t>(taken)));
    return port.dead ? static_cast<int16_t>(-taken) : taken;
}

// Bounded, unlike tcdrain(): a port held by flow control must not keep the status window
// from closing.
void Drain(Port& port) {
    auto deadline =
        Clock::now() + std::chrono::milliseconds(port.stalled ? 0 : COMM_WRITE_STALL_MS);
    while (!port.dead && !port.out.empty() && MillisecondsLeft(deadline) > 0) {
        if (WaitWritable(port, deadline)) port.Flush();
    }
    if (!port.dead && !port.out.empty()) {
        port.stalled = true;
        Discard(port);
    }
    int pending = 0;
    while (!port.dead && ioctl(port.fd, TIOCOUTQ, &pending) == 0 && pending > 0) {
        if (MillisecondsLeft(deadline) == 0) {
            // Otherwise close() waits for the driver's own closing delay (30 s).
            tcflush(port.fd, TCOFLUSH);
            break;
        }
        poll(nullptr, 0, std::min(10, MillisecondsLeft(deadline)));
    }
}

// A cut text must never reach the modem later, nor a later line be joined to it
// ("ATDT55" and then "ATDT5551234\r" dial a wrong number).
void Discard(Port& port) {
    int pending = 0;
    if (port.dead || ioctl(port.fd, TIOCOUTQ, &pending) != 0 || pending < 0) pending = 0;
    if (size_t lost = port.out.size() + static_cast<size_t>(pending))
        common::Trace(TRACE_DISCARDED, std::to_string(lost) + " bytes that had not left");
    port.out.clear();
    if (port.dead) return;
    tcflush(port.fd, TCOFLUSH);
    port.writeNotifier->setEnabled(false);
}

}   // namespace desktop
