// The display going away (a logout, a crashed X server or Wayland compositor). The
// toolkit then ends the program from inside its event loop, so no close request ever
// reaches it; this turns that end into the end of the session for the program's open
// status window (EndSession, modal_loop.h): the close's bookkeeping runs, its statistics
// are written and the line hung up, and the process ends with status 1.
//
// On X, Qt's xcb connection reports "The X11 connection broke" and calls exit(1): an exit
// handler does the bookkeeping. On Wayland, Qt's event thread reports "The Wayland
// connection broke" (or "... experienced a fatal error") and calls _exit(1), which runs
// no exit handler: Qt's message is caught on its way out, the bookkeeping is handed to
// the program's thread, and that thread ends the process once it is done, while Qt's
// thread waits (for a bounded time: a program thread that cannot answer leaves the end
// to Qt, as before).
#pragma once

namespace desktop {

// Installs the exit handler and the message hook once. Called when a dialog without an
// owner starts to run, so that it comes after the toolkit's own exit handlers of that
// moment and runs before them: what the close needs of the toolkit still exists when it
// runs.
void EndSessionOnDisplayLoss();

}   // namespace desktop
