// The wiping of an edit's text: a typed answer (a password, as a rule) must not outlive
// its dialog in memory, neither in the edit's text nor in its undo history. CountEdits
// follows an edit from its creation, WipeEdits overwrites every edit of a dialog at its
// end.
#pragma once

#include "platform/desktop/window_object.h"

class QLineEdit;

namespace desktop {

void CountEdits(WindowObject* control, QLineEdit* edit);
void WipeEdits(WindowObject* dialog);

}   // namespace desktop
