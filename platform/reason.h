// Beside a message box, one line on standard error that names what failed and why, as
// command-line tools do: "velmora-dialer: COM1 (/dev/ttyUSB0): Permission denied — is
// your user in the dialout group?". The boxes keep their own texts; both builds share
// one implementation.
#pragma once

// "velmora-dialer: TEXT" and a line end, in one write.
void ReportReason(const char* text);

// "velmora-dialer: WHAT PATH: " and why the file cannot be read (no such file, not a
// regular file, permission denied).
void ReportUnreadableFile(const char* what, const char* path);
