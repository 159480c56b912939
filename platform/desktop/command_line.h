// What the desktop program does with its command line before any window exists.
//
// The whole command line is the session file's path. Three lines are the exception, and
// only while no file of that name is in the current directory: "--help" and "-h" print
// the usage, "--version" the version, each on standard output, and the program ends
// with status 0 without opening a display. Every other line goes on to the display's
// probe (display_probe.h); "--choose", the desktop entry's, is read once the display is
// open (session_chooser.h).
#pragma once

#include <string>

namespace desktop {

// Prints the usage or the version and ends the program, or tells that no display can be
// opened and ends it; returns when the dialer is to start on the command line.
void StartOrExit(const std::string& commandLine);

}   // namespace desktop
