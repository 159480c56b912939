#include "platform/desktop/comm_settings.h"

#include <sys/ioctl.h>

#include "platform/common/line_speeds.h"

namespace desktop {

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

void ApplyModemLines(const DCB& dcb, int fd) {
    // With CRTSCTS the kernel drives RTS for input flow control. A pseudo-terminal has no
    // modem lines and refuses these calls, which costs nothing.
    int raise = 0, lower = 0;
    (dcb.fDtrDisable ? lower : raise) |= TIOCM_DTR;
    if (!dcb.fOutxCtsFlow) (dcb.fRtsDisable ? lower : raise) |= TIOCM_RTS;
    if (raise) ioctl(fd, TIOCMBIS, &raise);
    if (lower) ioctl(fd, TIOCMBIC, &lower);
}

}   // namespace desktop
