// The communications services: a serial port opened by name, given its line settings in
// a DCB, read and written through queues that the port layer fills and empties by
// itself, and asked for its status (and its pending error, which the call clears).
//
//   desktop    POSIX termios (platform/desktop/comm.cpp)
//   simulated  an in-memory line with a scripted peer (platform/sim/comm.cpp)
//
// Port identifiers are small numbers, 0 to 15. OpenComm returns one, or a negative error
// whose low byte (0xF0 and above) names no open port, so SetCommState on it fails: a port
// that cannot be opened and a port that refuses its settings end alike.
//
// What the program relies on:
//  - SetCommState takes any rate the device takes: BaudRate is the rate, or for a rate
//    above 65535 what is left of it in 16 bits (docs/serial-port.md lists them); the
//    call fails when the rate the device takes is more than 2 % off the one asked for
//    (a USB adapter's nearest rate, 115384 for 115200, is taken).
//  - The input queue (size given to OpenComm) is filled from the device outside the
//    program's calls; ReadComm and GetCommError never wait. A full queue loses nothing:
//    the bytes wait on the line until the program has read half of the queue.
//  - WriteComm puts bytes into the output queue. When the queue is full it waits for room
//    (without spinning) up to a bounded stall of COMM_WRITE_STALL_MS, and returns the
//    number of bytes it accepted, 0 when the stall ran out with no room.
//    Once a write has waited its whole stall in vain, the port counts as stalled: later
//    writes return 0 at once, without waiting, until the device takes bytes again.
//  - A write that returns 0 (it gives up) discards what has not left the port: the
//    output queue and the device driver's buffer. No part of a cut text reaches the line
//    later, and no later write is joined to it; the bytes it had accepted before either
//    left before the give-up or never leave. A stalled write accepts nothing.
//  - A device that goes away is reported once, as CE_IOE from GetCommError; from then on
//    WriteComm drops the bytes and returns minus their count, and CloseComm still closes.
//  - GetCommLineGone says, from the moment the line is gone until the port is closed,
//    that it is gone and why: the device reported a hang-up (the far end closed, a USB
//    adapter was unplugged) or an error (both as CE_IOE above), or, on a device with
//    modem lines, carrier (DCD) went off after it had come on while the port was open.
//    A carrier that was on from the open (a call found standing, a modem set to AT&C0)
//    and goes off is no loss; nor is a line without modem lines ever without carrier.
//    Carrier lost leaves the device working: the modem may still take commands.
//  - OpenComm of a name that this process has opened before reaches the device of that
//    first open (the same device node, still there: not a node made since with its path
//    or its number, as the next pseudo-terminal or adapter gets them), whatever the name
//    leads to now: a COM link changed or removed during a call must not turn the hang-up
//    onto another device. When the name now leads elsewhere, the open says so (a note)
//    and takes the first device, if it is still there; otherwise it fails, saying why
//    (the modem gone, when the name still leads where it was), and touches neither.
//    While such a port is closed with the call standing (its final close not yet made),
//    the device going is said once, as a note that names it (on the desktop; the
//    simulated line has no device nodes to go).
//  - EscapeCommFunction drops (CLRDTR) or raises (SETDTR) DTR; a device without modem
//    lines (a pseudo-terminal) ignores it. CLRDTR first lets what is queued go out (within
//    one stall, none on a stalled port). A close after CLRDTR, with no SETDTR since, is
//    the final one: DTR stays low COMM_DTR_DROP_MS from the drop, and the device gets
//    back its own hang-up-on-close setting, as it had it at the first open of its name
//    (a reopen finds it off, as the close before left it). Every other close leaves the
//    modem lines as they are and hang-up-on-close off, so that a call stands for
//    whoever opens the port next.
//  - CloseComm lets what is queued go out within one stall (none on a stalled port), then
//    discards the rest. So does CLRDTR's drain, and a drain that runs out of time leaves
//    the port stalled.
//  - Every call on an identifier that is not open returns an error at once and touches no
//    descriptor.
//  - GetCommLabel and GetCommRate (beyond the platform's calls) name an open port and its
//    rate for the messages to the user; GetCommModemStatus reads the modem's lines and
//    GetCommLineGone says whether the line is gone.
#pragma once

#include "platform/types.h"

constexpr int COMM_WRITE_STALL_MS = 2000;
constexpr int COMM_DTR_DROP_MS = 500;

// EscapeCommFunction's functions.
constexpr int16_t SETDTR = 5;
constexpr int16_t CLRDTR = 6;

constexpr int16_t IE_BADID = -1;
constexpr int16_t IE_OPEN = -2;
constexpr int16_t IE_NOPEN = -3;
constexpr int16_t IE_MEMORY = -4;
constexpr int16_t IE_DEFAULT = -5;
constexpr int16_t IE_HARDWARE = -10;
constexpr int16_t IE_BYTESIZE = -11;
constexpr int16_t IE_BAUDRATE = -12;

// GetCommError's error bits.
constexpr UINT CE_RXOVER = 0x0001;
constexpr UINT CE_OVERRUN = 0x0002;
constexpr UINT CE_RXPARITY = 0x0004;
constexpr UINT CE_FRAME = 0x0008;
constexpr UINT CE_TXFULL = 0x0100;
constexpr UINT CE_IOE = 0x0400;    // the device failed or went away
constexpr UINT CE_MODE = 0x8000;   // the identifier names no open port

// GetCommModemStatus's bits: the lines the modem drives.
constexpr int16_t MS_CTS_ON = 0x0010;
constexpr int16_t MS_DSR_ON = 0x0020;
constexpr int16_t MS_RING_ON = 0x0040;
constexpr int16_t MS_RLSD_ON = 0x0080;   // carrier detect (DCD)

// Why a line is gone (GetCommLineGone); LINE_STANDS while it is not.
constexpr int16_t LINE_STANDS = 0;
constexpr int16_t LINE_HUNG_UP = 1;      // the device reported a hang-up
constexpr int16_t LINE_FAILED = 2;       // a read or a write failed
constexpr int16_t LINE_NO_CARRIER = 3;   // carrier went off during the call

constexpr BYTE NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3, SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;

struct DCB {
    BYTE Id;
    UINT BaudRate;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    UINT RlsTimeout;
    UINT CtsTimeout;
    UINT DsrTimeout;

    UINT fBinary : 1;
    UINT fRtsDisable : 1;
    UINT fParity : 1;
    UINT fOutxCtsFlow : 1;
    UINT fOutxDsrFlow : 1;
    UINT fDummy : 2;
    UINT fDtrDisable : 1;

    UINT fOutX : 1;
    UINT fInX : 1;
    UINT fPeChar : 1;
    UINT fNull : 1;
    UINT fChEvt : 1;
    UINT fDtrflow : 1;
    UINT fRtsflow : 1;
    UINT fDummy2 : 1;

    char XonChar;
    char XoffChar;
    UINT XonLim;
    UINT XoffLim;
    char PeChar;
    char EofChar;
    char EvtChar;
    UINT TxDelay;
};

struct COMSTAT {
    BYTE status;
    UINT cbInQue;
    UINT cbOutQue;
};

int16_t OpenComm(const char* name, UINT inQueue, UINT outQueue);
int16_t SetCommState(const DCB* dcb);
int16_t ReadComm(int16_t id, void* buffer, int16_t size);
int16_t WriteComm(int16_t id, const void* buffer, int16_t size);
int16_t GetCommError(int16_t id, COMSTAT* stat);
int16_t EscapeCommFunction(int16_t id, int16_t function);
int16_t CloseComm(int16_t id);

// For what the program tells the user about an open port: the port as the user knows it
// ("COM1 (/dev/ttyUSB0)" on the desktop, the name it was opened by in the simulated
// build), cut to size - 1 characters; returns its length, 0 (and "") for an identifier
// that is not open.
int16_t GetCommLabel(int16_t id, char* buffer, int16_t size);
// The rate in bit/s that the open port's line was set to; 0 before any SetCommState, and
// for an identifier that is not open.
LONG GetCommRate(int16_t id);
// The modem's lines of an open port as MS_..._ON bits; -1 for a device without modem
// lines (a pseudo-terminal), for one that has gone away, and for an identifier that is
// not open.
int16_t GetCommModemStatus(int16_t id);
// Whether the open port's line is gone: LINE_STANDS (and "") while it stands and for an
// identifier that is not open; otherwise why, as a LINE_... code and as a text for the
// user ("the device reported a hang-up"), cut to size - 1 characters.
int16_t GetCommLineGone(int16_t id, char* why, int16_t size);
// Whether another program holds the port that `name` names, which this program has not
// open (a live UUCP lock, a flock, an exclusive open: what keeps OpenComm off it; or,
// on the desktop, merely an open descriptor of it, which /proc shows, other than the far
// end's of a pseudo-terminal): 1, with the holder named in buffer ("picocom (pid 42)",
// or "another program"), cut to size - 1 characters; 0 when it is free, or names no
// device there.
int16_t GetCommHolder(const char* name, char* buffer, int16_t size);
