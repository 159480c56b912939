// The desktop build's timers (SetTimer and KillTimer of platform/windows.h, in
// timers.cpp): one precise QTimer per window and id, a child of the dialog's widget,
// whose expiry is posted to the dialog's event queue as WM_TIMER.
#pragma once

#include "platform/types.h"

namespace desktop {

// A dialog's timers end with it.
void KillTimersOf(WindowObject* window);

}   // namespace desktop
