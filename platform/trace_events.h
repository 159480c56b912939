// The events of the dialogue trace, by the names its lines carry
// ("<ms since start> <event> <details>"), in one place for every part that writes one:
// the trace itself, the services of both builds, the profile code and the program's table
// of the window fields it follows. A new event is named here first; README's trace
// section and velmora-dialer(1) list them for the user.
#pragma once

// The trace's own lines: lines lost to a full buffer, and its end.
inline constexpr char TRACE_TRACE[] = "trace";
// The program's start, with its command line; the session file picked in the file dialog
// that "--choose" opens, or "cancelled".
inline constexpr char TRACE_START[] = "start";
inline constexpr char TRACE_CHOOSER[] = "chooser";

// The serial port: opened (the name and the device it resolved to), the settings the
// device took, why it could not be opened or set up, what went out (and what a send that
// gave up discarded of it) and came in, the close.
inline constexpr char TRACE_OPEN[] = "open";
inline constexpr char TRACE_SETTINGS[] = "settings";
inline constexpr char TRACE_ERROR[] = "error";
// What a wait that may never end is waiting for, or why the dialer gave up
// (platform/reason.h): said once, on standard error too.
inline constexpr char TRACE_NOTE[] = "note";
inline constexpr char TRACE_SENT[] = "sent";
inline constexpr char TRACE_DISCARDED[] = "discarded";
inline constexpr char TRACE_RECEIVED[] = "received";
inline constexpr char TRACE_CLOSE[] = "close";

// The status window's fields that the trace follows, and the message boxes.
inline constexpr char TRACE_STATUS[] = "status";
inline constexpr char TRACE_RETRIES[] = "retries";
inline constexpr char TRACE_COUNTDOWN[] = "countdown";
inline constexpr char TRACE_BOX[] = "box";

// A program started, with its words and the result.
inline constexpr char TRACE_EXEC[] = "exec";

// The session file: one write, and the commit of a batch of writes.
inline constexpr char TRACE_WRITE[] = "write";
inline constexpr char TRACE_COMMIT[] = "commit";
