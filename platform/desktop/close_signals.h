// SIGTERM, SIGINT and SIGHUP become a close request (RequestClose, from the event loop,
// through a self-pipe read by a socket notifier), so a Ctrl-C, a closed terminal or a
// logout still saves the statistics and hangs up.
#pragma once

namespace desktop {

// Needs the QApplication; installing twice is harmless. False if the pipe cannot be made.
bool CloseOnSignals();

}   // namespace desktop
