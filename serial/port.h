// The serial port: opened by the name the session file gives, configured from the
// session's "Comm" section, and closed again. PortOpen says whether the port is open and
// configured; PortId is what every call on the port passes. A port that cannot be opened
// and a port that refuses its settings end alike, in one "Failed to initialize port!" box.
#pragma once

#include "platform/types.h"

struct PortState {
    int16_t PortOpen = 0;
    uint16_t PortId = 0;
    char PortName[6] = "";
};
extern PortState Port;

int16_t SetupPort();
// For the close after the hand-over: whether the port is open; whether another program
// holds it now that this one has let it go (holder names it); and the port taken back,
// opened and configured as SetupPort does but with no box (its reason is on standard
// error): 1 when it is open.
int16_t PortIsOpen();
int16_t PortHeldElsewhere(char* holder, int16_t size);
int16_t TakePortBack();
// Whether the session's settings let the modem hold the port's output: XON/XOFF
// (fOutX) and CTS (OutxCtsFlow); and whether they keep DTR low (fDtrDisable). Read as
// SetupPort reads them.
int16_t PortHeldByXoff();
int16_t PortHeldByCts();
int16_t PortDtrDisabled();
// The open port as people know it (the platform's label, "COM1 (/dev/ttyUSB0)", or else
// the session's port name), cut to size - 1 characters; and the rate its line was set to
// in bit/s, 0 when not known.
void GetPortLabel(char* label, int16_t size);
// Room for a whole label, a /dev/serial/by-id/... name among them.
constexpr int16_t PORT_LABEL_SIZE = 300;
LONG GetPortRate();
int16_t OpenPort();
void ClosePort();
