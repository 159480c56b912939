// What the desktop program does with its command line before any window exists.
//
// The whole command line is the session file's path. Three lines are the exception, and
// only while no file of that name is in the current directory: "--help" and "-h" print
// the usage, "--version" the version, each on standard output, and the program ends
// with status 0 without opening a display.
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

#include <string>

namespace desktop {

// Prints the usage or the version and ends the program, or tells that no display can be
// opened and ends it; returns when the dialer is to start on the command line.
void StartOrExit(const std::string& commandLine);

// Called once the QApplication exists: Qt's messages go their usual way again.
void DisplayOpened();

}   // namespace desktop
