// A desktop dialog built from its template: a top-level widget whose keys and close
// requests become the dialog procedure's messages, and its controls as Qt widgets, placed
// in dialog units of the dialog's font (a quarter of its average character width across,
// an eighth of its height down).
#pragma once

#include <QWidget>

#include <memory>

#include "platform/desktop/window_object.h"

namespace desktop {

// The dialog and its controls, registered as handles; placed on the screen, or from the
// owner's client area when it has one.
std::unique_ptr<WindowObject> BuildDialog(const DialogTemplate& t, QWidget* owner,
                                          FARPROC procedure);

// The first control with WS_TABSTOP; nullptr when none has it.
WindowObject* FirstTabStop(WindowObject* dialog);

// Whether the platform tells where a window is. A Wayland client neither places its
// windows nor learns where the compositor put them: Qt reports every window at the
// top-left corner, less its decoration. There the position a dialog was given stands for
// its position (WindowObject::placed), so that the one remembered in the session file
// survives a close unchanged.
bool PositionsKnown();

// Moves the dialog's frame to `at`, and keeps `at` as where it is.
void PlaceDialog(WindowObject* dialog, const QPoint& at);

}   // namespace desktop
