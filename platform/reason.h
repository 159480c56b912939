// What the program tells the user beside its windows, as command-line tools do: one line
// on standard error (and in the trace, when one is written) that names what failed and
// why, or what a long wait is waiting for:
//
//   velmora-dialer: COM1 (/dev/ttyUSB0): Permission denied — is your user in the dialout group?
//
// A reason is also held for the next message box, which shows it below its own text; the
// boxes keep their own texts. A note is said and not held: no box follows it. A note, and
// a reason that no box has shown by the end of the message being handled, is also told
// to the desktop as a notification (platform/notify.h), once. And the run
// can be marked as failed (a box that ends the program, the redials used up, the display
// gone, a close that could not save), so that the process ends with status 1 although
// WinMain returns 0. Both builds share one implementation.
#pragma once

// "velmora-dialer: TEXT" and a line end, in one write, and an "error" line in the trace;
// the next MessageBox shows TEXT below its own text.
void ReportReason(const char* text);

// "velmora-dialer: WHAT PATH: " and why the file cannot be read (no such file, not a
// regular file, permission denied), as a reason.
void ReportUnreadableFile(const char* what, const char* path);

// "velmora-dialer: TEXT", a "note" line in the trace and a notification, held for no box.
void ReportNote(const char* text);

// The run has ended, or will end, on a failure: the exit status is 1.
void MarkRunFailed();
