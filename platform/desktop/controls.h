// What the controls of a desktop dialog do with the program's texts and messages: a
// label's, a button's, a group box's or an edit's text, with the accessible name that a
// screen reader says, and an edit's password character and line (EM_SETPASSWORDCHAR,
// EM_GETLINE).
#pragma once

#include <QString>

#include "platform/desktop/window_object.h"

namespace desktop {

// A screen reader should say "Quit", not "ampersand Quit".
QString WithoutMnemonic(const QString& text);

void SetControlText(WindowObject* control, const QString& text);

// A message to a control; 0 for a message or a control that takes none.
LRESULT ControlMessage(WindowObject* control, UINT message, WPARAM wParam, LPARAM lParam);

}   // namespace desktop
