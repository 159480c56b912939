// The port object of the termios build (comm.cpp): an open device as a non-blocking
// descriptor with two rings in user space. The input queue is filled by a read notifier
// from the event loop; the output queue is emptied by WriteComm itself and, for what the
// device did not take at once, by a write notifier. A device that reports a hang-up or an
// error is gone: both notifiers go quiet, the pending error says so once, and the port
// keeps why until it is closed. On a device with modem lines a watch on carrier
// (comm_carrier.h) tells a call's carrier lost, which leaves the device working.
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
#include <string>

#include "platform/comm.h"
#include "platform/common/device_speed.h"
#include "platform/common/uucp_lock.h"
#include "platform/desktop/comm.h"
#include "platform/desktop/comm_ring.h"

class QSocketNotifier;
class QTimer;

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
    // The device is gone: `why` is a LINE_... code, `text` says it to the user.
    void LineGone(int16_t why, std::string text);
    // The line has ended without the device going: carrier lost. The first why stays.
    void LineEnded(int16_t why, std::string text);

    int fd;
    std::string deviceKey;   // the name as comm_devices.h knows it
    termios original;        // the device's own settings, as the first open of its name found them
    std::optional<common::LineSpeed> originalSpeed;
    common::UucpLock lock;   // given back with the port, before the follow-on programs start
    Ring in;
    Ring out;
    UINT errors = 0;
    bool dead = false;
    int16_t lineGone = LINE_STANDS;   // why the line is gone, kept until the close
    std::string lineGoneText;
    bool settled = false;   // SetCommState has set the line since the open
    bool inputPaused = false;
    bool stalled = false;   // comm_stall.h
    // DTR dropped by the program (EscapeCommFunction CLRDTR) and not raised since.
    std::optional<Clock::time_point> dtrDroppedAt;
    PortCounters counters;
    std::unique_ptr<QSocketNotifier> readNotifier;
    std::unique_ptr<QSocketNotifier> writeNotifier;
    // Carrier as last seen, whether it has come on since the open, and the watch's timer
    // (none on a device without modem lines).
    bool carrierOn = false;
    bool carrierCameOn = false;
    std::unique_ptr<QTimer> carrierWatch;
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
