#include "serial/port.h"

#include "platform/comm.h"
#include "platform/windows.h"
#include "session/session.h"

PortState Port;

static UINT Bit0(int16_t value) { return static_cast<UINT>(value) & 1u; }
static BYTE Low8(int16_t value) { return static_cast<BYTE>(value & 0xFF); }

int16_t OpenPort() { return OpenComm(Port.PortName, 8192, 1024); }

// SetupPort without its box: 1 when the port is open and configured.
static int16_t OpenAndConfigure() {
    GetSessionString("Comm", "Port", "COM1:", Port.PortName, sizeof Port.PortName);
    // The open is not tested by itself: a failed open leaves an id that names no open
    // port, so the settings below fail and both cases end in the same message.
    int16_t opened = OpenPort();
    Port.PortId = static_cast<uint16_t>(opened) & 0x00FF;

    DCB dcb{};
    dcb.Id = static_cast<BYTE>(Port.PortId);
    dcb.BaudRate = static_cast<UINT>(GetSessionInt("Comm", "Speed", 19200));
    dcb.ByteSize = Low8(GetSessionInt("Comm", "Databits", 8));
    dcb.Parity = Low8(GetSessionInt("Comm", "Parity", 0));
    dcb.StopBits = Low8(GetSessionInt("Comm", "StopBits", 0));
    dcb.RlsTimeout = static_cast<UINT>(GetSessionInt("Comm", "RlsTimeout", 0));
    dcb.CtsTimeout = static_cast<UINT>(GetSessionInt("Comm", "CtsTimeout", 0));
    dcb.DsrTimeout = static_cast<UINT>(GetSessionInt("Comm", "DsrTimeout", 0));
    dcb.fBinary = 1;
    dcb.fRtsDisable = Bit0(GetSessionInt("Comm", "fRtsDisable", 0));
    dcb.fParity = Bit0(GetSessionInt("Comm", "fParity", 0));
    dcb.fOutxCtsFlow = Bit0(GetSessionInt("Comm", "OutxCtsFlow", 1));
    dcb.fOutxDsrFlow = Bit0(GetSessionInt("Comm", "OutxDsrFlow", 0));
    dcb.fDummy = 0;
    dcb.fDtrDisable = Bit0(GetSessionInt("Comm", "fDtrDisable", 0));
    dcb.fOutX = Bit0(GetSessionInt("Comm", "fOutX", 1));
    dcb.fInX = Bit0(GetSessionInt("Comm", "fInX", 0));
    dcb.fPeChar = 0;
    dcb.fNull = 0;
    dcb.fChEvt = 0;
    dcb.fDtrflow = Bit0(GetSessionInt("Comm", "fDtrFlow", 0));
    dcb.fRtsflow = Bit0(GetSessionInt("Comm", "fRtsFlow", 0));
    dcb.fDummy2 = 0;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.XonLim = 100;
    dcb.XoffLim = 900;
    dcb.PeChar = 0;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
    dcb.TxDelay = 0;

    if (SetCommState(&dcb) < 0) {
        // A port that opened but refused its settings is released, or our own stale open
        // would make every later set-up (the hang-up's retry) fail as "in use".
        if (opened >= 0) CloseComm(static_cast<int16_t>(Port.PortId));
        return 0;
    }
    Port.PortOpen = 1;
    return 1;
}

int16_t SetupPort() {
    if (Port.PortOpen) return 1;
    if (OpenAndConfigure()) return 1;
    MessageBox(nullptr, "Failed to initialize port!", "Trouble", MB_ICONSTOP);
    return 0;
}

int16_t TakePortBack() { return Port.PortOpen || OpenAndConfigure(); }

int16_t PortIsOpen() { return Port.PortOpen; }

int16_t PortHeldByXoff() { return static_cast<int16_t>(Bit0(GetSessionInt("Comm", "fOutX", 1))); }

int16_t PortHeldByCts() {
    return static_cast<int16_t>(Bit0(GetSessionInt("Comm", "OutxCtsFlow", 1)));
}

int16_t PortDtrDisabled() {
    return static_cast<int16_t>(Bit0(GetSessionInt("Comm", "fDtrDisable", 0)));
}

int16_t PortHeldElsewhere(char* holder, int16_t size) {
    if (Port.PortOpen) return 0;
    // The name as SetupPort reads it: the one the call was made on.
    return GetCommHolder(Port.PortName, holder, size);
}

void GetPortLabel(char* label, int16_t size) {
    if (GetCommLabel(static_cast<int16_t>(Port.PortId), label, size) == 0)
        wsprintf(label, size, "%s", Port.PortName);
}

LONG GetPortRate() { return GetCommRate(static_cast<int16_t>(Port.PortId)); }

void ClosePort() {
    Port.PortOpen = 0;
    CloseComm(static_cast<int16_t>(Port.PortId));
}
