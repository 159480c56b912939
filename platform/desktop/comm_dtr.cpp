/*
 * Handles DTR around dtrDroppedAt: DropDtr sets it, RaiseDtr clears it, and FinalClose reads it to
 * tell a hang-up from a close that leaves the call up. CloseComm must therefore ask before it
 * removes the port.
 */
#include "platform/desktop/comm_dtr.h"

#include <poll.h>
#include <sys/ioctl.h>

#include "platform/common/device_speed.h"
#include "platform/desktop/comm_stall.h"

namespace desktop {

termios SettingsAtOpen(const termios& original) {
    termios opened = original;
    opened.c_cflag |= CLOCAL;
    opened.c_cflag &= ~HUPCL;
    return opened;
}

void RaiseDtr(Port& port) {
    int dtr = TIOCM_DTR;
    ioctl(port.fd, TIOCMBIS, &dtr);
    port.dtrDroppedAt.reset();
}

void DropDtr(Port& port) {
    // The line the program sent last goes out before DTR drops under it.
    Drain(port);
    int dtr = TIOCM_DTR;
    ioctl(port.fd, TIOCMBIC, &dtr);
    // Set even when the ioctl fails, so a device without modem lines also gets a final close.
    port.dtrDroppedAt = Clock::now();
}

bool FinalClose(const Port& port) { return port.dtrDroppedAt.has_value(); }

void GiveBackSettings(Port& port) {
    const bool finalClose = FinalClose(port);
    if (finalClose) {
        // The hold counts from the drop, so time spent since then shortens the wait.
        auto until = *port.dtrDroppedAt + std::chrono::milliseconds(COMM_DTR_DROP_MS);
        while (MillisecondsLeft(until) > 0) poll(nullptr, 0, MillisecondsLeft(until));
    }
    termios restored = port.original;
    if (!finalClose) restored.c_cflag &= ~HUPCL;
    tcsetattr(port.fd, TCSANOW, &restored);
    if (port.originalSpeed) common::RestoreLineSpeed(port.fd, *port.originalSpeed);
}

}   // namespace desktop
