// The port object of the termios build (comm.cpp): an open device as a non-blocking
// descriptor with two rings in user space. The input queue is filled by a read notifier
// from the event loop; the output queue is emptied by WriteComm itself and, for what the
// device did not take at once, by a write notifier. A device that reports a hang-up or an
// error is gone: both notifiers go quiet and the pending error says so once.
//
// The open ports live in a table of MAX_PORTS, indexed by the identifiers the contract
// hands out. How long a write waits, and what is thrown away when it gives up, is the
// stall rule (comm_stall.h); when DTR drops and for how long, comm_dtr.h.
#pragma once

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/comm.h"
#include "platform/common/device_speed.h"
#include "platform/common/uucp_lock.h"
#include "platform/desktop/comm.h"
#include "platform/desktop/comm_ring.h"

class QSocketNotifier;

namespace desktop {

using Clock = std::chrono::steady_clock;

constexpr int MAX_PORTS = 16;

// What is left of the time until `deadline`, in whole milliseconds rounded up; 0 once it
// has passed.
int MillisecondsLeft(Clock::time_point deadline);

struct Port {
    Port(int descriptor, const termios& saved, size_t inQueue, size_t outQueue);
    ~Port();
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    void OnReadable();
    void PauseInput();
    void ResumeInputIfDrained();
    void Flush();
    void LineGone();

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
    bool stalled = false;   // comm_stall.h
    // DTR dropped by the program (EscapeCommFunction CLRDTR) and not raised since.
    std::optional<Clock::time_point> dtrDroppedAt;
    PortCounters counters;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
};

// The open port of an identifier; nullptr when none is open by it.
Port* FindPort(int id);

// Puts the port in the first free place of the table and returns its identifier; when
// the table is full, IE_MEMORY, and the port is dropped (its descriptor left open).
int16_t AddPort(std::unique_ptr<Port> port);

// Whether the table has a free place.
bool PortTableHasRoom();

// Takes the port out of the table; its notifiers go with it.
void RemovePort(int16_t id);

}   // namespace desktop
