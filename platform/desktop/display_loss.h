// The display going away (a logout, a crashed X server). Qt's xcb connection then reports
// "The X11 connection broke" and calls exit(1) from inside the event loop, so no close
// request ever reaches the program. An exit handler turns that exit into the end of the
// session for the program's open status window (EndSession, modal_loop.h): the close's
// bookkeeping runs, its statistics are written and the line hung up, and the process then
// ends with the toolkit's status 1.
#pragma once

namespace desktop {

// Installs the exit handler once. Called when a dialog without an owner starts to run,
// so that it comes after the toolkit's own exit handlers of that moment and runs before
// them: what the close needs of the toolkit still exists when it runs.
void EndSessionOnDisplayLoss();

}   // namespace desktop
