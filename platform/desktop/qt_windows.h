// What the desktop build of the window services offers beyond platform/windows.h: the
// start-up's link from POSIX signals to the close message, and a way for tests to reach
// the Qt widget behind a handle. The program's own code never includes this header.
//
// A handle (HWND) is a dialog built by DialogBox, a control of such a dialog, or the
// desktop. Dialogs are top-level widgets without a Qt parent; their modal loops are
// nested QEventLoops kept on one stack, so that ending a dialog ends everything opened
// inside it. Texts cross this layer as UTF-8; bytes that are not valid UTF-8 are read as
// Latin-1, so an old single-byte session file still shows its accents.
#pragma once

#include "platform/types.h"

class QWidget;

namespace velmora::desktop {

// The dialog's top-level widget or the control's widget; nullptr for the desktop and for
// a handle whose dialog has ended and been destroyed.
QWidget* WidgetOf(HWND window);

// Asks the program to end, as a logout does: WM_CLOSE to the newest open dialog that has
// no owner; with no such dialog, the open message boxes are ended instead.
void RequestClose();

// SIGTERM, SIGINT and SIGHUP call RequestClose from the event loop (a self-pipe read by a
// socket notifier), so a Ctrl-C or a closed terminal still saves and hangs up. Needs the
// QApplication; installing twice is harmless. False if the pipe cannot be made.
bool CloseOnSignals();

}  // namespace velmora::desktop
