#include "platform/desktop/comm_port.h"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/desktop/comm_report.h"

namespace desktop {
namespace {

std::array<std::unique_ptr<Port>, MAX_PORTS> g_ports;

}   // namespace

int MillisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

Port::Port(int descriptor, const termios& saved, size_t inQueue, size_t outQueue)
    : fd(descriptor), original(saved), in(inQueue), out(outQueue) {
    readNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    writeNotifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    writeNotifier->setEnabled(false);
    QObject::connect(readNotifier.get(), &QSocketNotifier::activated, readNotifier.get(),
                     [this] { OnReadable(); });
    QObject::connect(writeNotifier.get(), &QSocketNotifier::activated, writeNotifier.get(),
                     [this] { Flush(); });
}

Port::~Port() = default;

void Port::OnReadable() {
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
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        // A tty also reads 0 for an end-of-file character in canonical mode, or with
        // VMIN 0 (settings another program may have left before SetCommState): only
        // a hang-up, which poll() reports, means the line is gone. A closed far end or
        // an unplugged adapter fails the read (EIO) and reports the hang-up beside it.
        const int error = got < 0 ? errno : 0;
        pollfd probe{fd, POLLIN, 0};
        const bool seen = poll(&probe, 1, 0) == 1;
        if (seen && (probe.revents & (POLLHUP | POLLNVAL)))
            LineGone(LINE_HUNG_UP, "the device reported a hang-up");
        else if (error != 0)
            LineGone(LINE_FAILED,
                     std::string("reading from the device failed: ") + std::strerror(error));
        else if (seen && (probe.revents & POLLERR))
            LineGone(LINE_FAILED, "the device reported an error");
    }
}

// A full queue stops reading until the program has drained half of it, so a slow
// consumer does not turn every byte it takes into a read() of one byte. Meanwhile
// the bytes wait in the kernel, whose flow control (when configured) holds the peer.
void Port::PauseInput() {
    inputPaused = true;
    readNotifier->setEnabled(false);
}

void Port::ResumeInputIfDrained() {
    if (inputPaused && in.room() >= std::max<size_t>(1, in.capacity() / 2)) {
        inputPaused = false;
        if (!dead) readNotifier->setEnabled(true);
    }
}

// Sends what the device takes now; the write notifier carries on with the rest.
void Port::Flush() {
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
            LineGone(LINE_FAILED,
                     std::string("writing to the device failed: ") + std::strerror(errno));
        } else {
            break;
        }
    }
    if (!dead) writeNotifier->setEnabled(!out.empty());
}

// An unplugged adapter or a closed pseudo-terminal master keeps the descriptor readable
// for ever; the notifiers go quiet so that the event loop does not spin, and the error is
// reported once.
void Port::LineGone(int16_t why, std::string text) {
    if (dead) return;
    dead = true;
    errors |= CE_IOE;
    readNotifier->setEnabled(false);
    writeNotifier->setEnabled(false);
    out.clear();
    LineEnded(why, std::move(text));
}

void Port::LineEnded(int16_t why, std::string text) {
    if (carrierWatch) carrierWatch->stop();
    if (lineGone != LINE_STANDS) return;
    lineGone = why;
    lineGoneText = std::move(text);
}

Port* FindPort(int id) {
    if (id < 0 || id >= MAX_PORTS) return nullptr;
    return g_ports[static_cast<size_t>(id)].get();
}

bool PortTableHasRoom() {
    return std::find(g_ports.begin(), g_ports.end(), nullptr) != g_ports.end();
}

int16_t AddPort(std::unique_ptr<Port> port) {
    auto slot = std::find(g_ports.begin(), g_ports.end(), nullptr);
    if (slot == g_ports.end()) return IE_MEMORY;
    *slot = std::move(port);
    return static_cast<int16_t>(slot - g_ports.begin());
}

void RemovePort(int16_t id) {
    if (id >= 0 && id < MAX_PORTS) g_ports[static_cast<size_t>(id)].reset();
}

}   // namespace desktop
