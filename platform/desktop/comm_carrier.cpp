/*
 * Translates the device's modem bits into MS_ bits and, from a timer the port owns, compares DCD
 * with the state the last look left in the port. A loss goes to Port::LineEnded, which stops the
 * timer.
 */
#include "platform/desktop/comm_carrier.h"

#include <sys/ioctl.h>

#include <QTimer>

#include <chrono>

namespace desktop {
namespace {

void LookAtCarrier(Port& port) {
    const int16_t lines = ModemStatus(port.fd);
    if (lines < 0) return;
    const bool on = (lines & MS_RLSD_ON) != 0;
    if (on && !port.carrierOn) port.carrierCameOn = true;
    // Carrier found on at the open may go off unreported; once it has risen again, the next drop
    // ends the line.
    if (!on && port.carrierOn && port.carrierCameOn)
        port.LineEnded(LINE_NO_CARRIER, "carrier (DCD) went off: the modem lost the call");
    port.carrierOn = on;
}

}   // namespace

int16_t ModemStatus(int fd) {
    int lines = 0;
    if (ioctl(fd, TIOCMGET, &lines) != 0) return -1;
    int16_t status = 0;
    if (lines & TIOCM_CTS) status |= MS_CTS_ON;
    if (lines & TIOCM_DSR) status |= MS_DSR_ON;
    if (lines & TIOCM_RNG) status |= MS_RING_ON;
    if (lines & TIOCM_CAR) status |= MS_RLSD_ON;
    return status;
}

void WatchCarrier(Port& port) {
    const int16_t lines = ModemStatus(port.fd);
    if (lines < 0) return;
    port.carrierOn = (lines & MS_RLSD_ON) != 0;
    port.carrierWatch = std::make_unique<QTimer>();
    port.carrierWatch->setInterval(std::chrono::milliseconds(CARRIER_LOOK_MS));
    // The captured reference survives AddPort, which moves the pointer and not the port.
    QObject::connect(port.carrierWatch.get(), &QTimer::timeout, port.carrierWatch.get(),
                     [&port] { LookAtCarrier(port); });
    port.carrierWatch->start();
}

}   // namespace desktop
