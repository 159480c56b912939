// The display's probe before the desktop program opens it.
//
// Without a display Qt would abort (and leave a core dump). So before the application
// object is made, the display that Qt is going to use is looked for, as QT_QPA_PLATFORM
// names it (X, then Wayland, when it is unset; a platform that needs no display, such as
// offscreen, is left to Qt): DISPLAY's X server on this machine (its socket, else TCP on
// the loopback), WAYLAND_DISPLAY's socket under XDG_RUNTIME_DIR. When none answers, one
// line goes to standard error and the program ends with status 1, before the session
// file is looked at. A display that answers but still cannot be opened (refused
// authorisation, a remote X server) ends the same way: while the application object is
// being made, Qt's fatal message is turned into that line and status 1, and its other
// messages are held back until the display is open.
#pragma once

namespace desktop {

// Tells that no display can be opened and ends the program, or returns with Qt's
// messages held back until DisplayOpened.
void ExitUnlessDisplayAnswers();

// Called once the QApplication exists: Qt's messages go their usual way again.
void DisplayOpened();

}   // namespace desktop
