// The program's entry and its status window. WinMain checks the session file, sets up
// the port and runs the status window as a modal dialog with no owner; everything after
// that happens in the window's events, which DLGPROC hands to the sequencer (the
// half-second tick), the call clock (the one-second tick), the Quit command and the
// close (app/close.h: the write-back and its wait for the file). The window's handle and
// ids that the other modules use are in ui/status_window.h; its templates and icon
// (AppModule, declared beside WinMain in platform/windows.h) are under ui/resources/.
#pragma once

#include "platform/types.h"
#include "ui/status_window.h"

BOOL DLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
