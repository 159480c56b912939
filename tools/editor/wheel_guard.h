// A number or a choice that a turn of the mouse wheel would change in passing. The pages
// scroll where the window has no room for them, and a wheel turned to scroll the page
// over a spin box or a combo box would otherwise step its value, and the file would be
// saved with a setting the user never chose. A guarded box takes the wheel only while
// the keyboard is in it; otherwise the wheel goes on to the page, which scrolls. Tab and
// a click still reach the box (strong focus), and its keys change it as before.
#pragma once

class QWidget;

void GuardFromPassingWheel(QWidget* field);
