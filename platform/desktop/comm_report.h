// What the termios port layer (comm.cpp) tells the user about its ports: the trace of
// each port's life (the device a name resolved to, the settings the device took, what
// came in, the close), and, beside the program's message box, one line on standard error
// that says why a port could not be opened or set up, with what to do about it:
//
//   velmora-dialer: COM1 (/dev/ttyUSB0): Permission denied — is your user in the dialout group?
//
// Each Report... that takes a result returns it, so that comm.cpp reports and returns in
// one statement.
#pragma once

#include <sys/uio.h>

#include <string>

#include "platform/comm.h"

namespace desktop {

// The port name is none that maps to a device.
int16_t ReportBadName(const char* name, int16_t result);

// Opening `path` for the port `name` failed with `error`.
int16_t ReportOpenFailed(const char* name, const std::string& path, int error, int16_t result);

// Another program's live UUCP lock, `lockPath`, names the process `holder`.
int16_t ReportLocked(const char* name, const std::string& path, const std::string& lockPath,
                     long holder, int16_t result);

// The port name leads to `now`, another device than at its first open, `first`: the
// port is opened on `first` again (a note, no box follows).
void ReportDeviceMoved(const char* name, const std::string& now, const std::string& first);

// ... and `first`, the device of the call (the first open's, as `firstLabel` named it
// then), is not there, or `now` is its path and the device has gone from it (another may
// have taken it): nothing is opened. firstStands: the device of the call is still
// there, under another path than `first`.
int16_t ReportDeviceGone(const char* name, const std::string& now, const std::string& first,
                         const std::string& firstLabel, bool firstStands, int16_t result);

// "COM1 (/dev/ttyUSB0)": the port `name` as it leads to `path`.
std::string Label(const char* name, const std::string& path);

// The port is open as `id`.
void ReportOpened(int16_t id, const char* name, const std::string& path);

// The outcome of SetCommState on the open descriptor `fd`: result 0, the settings the
// device now has are traced; otherwise why they were refused (`error` is errno).
int16_t ReportSettings(const DCB& dcb, int fd, int16_t result, int error);

// One read of `got` bytes into the spans.
void ReportReceived(const iovec* spans, int pieces, size_t got);

void ReportClosed(int16_t id);

// "COM1 (/dev/ttyUSB0)" of an open port; "" for an id that is not open.
std::string PortLabel(int16_t id);

}   // namespace desktop
