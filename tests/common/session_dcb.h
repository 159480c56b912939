// The line settings the program asks for when the session file says nothing, for the
// tests of the termios port layer.
#pragma once

#include <cstdint>

#include "platform/comm.h"

inline DCB SessionDefaults(int16_t id) {
    DCB dcb{};
    dcb.Id = static_cast<BYTE>(id);
    dcb.BaudRate = 19200;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = 1;
    dcb.fOutX = 1;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 100;
    dcb.XoffLim = 900;
    return dcb;
}
