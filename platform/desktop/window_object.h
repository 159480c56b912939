// The objects behind the desktop build's handles. A handle (HWND) is a dialog built by
// DialogBox, a control of such a dialog, or the desktop. Dialogs are top-level widgets
// without a Qt parent; a handle stays valid for as long as its dialog runs, and every
// lookup here first checks that the handle is still one of ours, so a stale handle from
// the program is answered as "no window" rather than followed.
//
// Texts cross this layer as UTF-8; bytes that are not valid UTF-8 are read as Latin-1,
// so an old single-byte session file still shows its accents.
#pragma once

#include <QPointer>
#include <QStyle>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/resources.h"
#include "platform/types.h"

struct WindowObject {
    enum class Kind : uint8_t { Desktop, Dialog, Control };

    Kind kind = Kind::Desktop;
    QPointer<QWidget> widget;

    // A dialog.
    FARPROC procedure = nullptr;
    bool owned = false;
    bool ended = false;
    bool closing = false;   // its procedure is handling WM_CLOSE
    int16_t result = 0;
    // Where this layer last put the dialog's frame: its position on a platform that
    // cannot tell a window where it is (Wayland).
    QPoint placed;
    std::vector<std::unique_ptr<WindowObject>> controls;

    // A control.
    WindowObject* dialog = nullptr;
    int16_t id = -1;
    ControlKind control = ControlKind::Label;
    uint32_t style = 0;
    std::unique_ptr<QStyle> maskStyle;   // outlives the edit: destroyed after the widget
    // An edit: how many entries its undo history may hold at most, and its longest text.
    size_t editHistory = 0;
    qsizetype editLongest = 0;

    ~WindowObject() {
        // The widget tree goes first, while the controls' styles still exist.
        if (kind == Kind::Dialog) delete widget.data();
    }
};

namespace desktop {

// A text of the program as Qt shows it: UTF-8, or Latin-1 where it is not valid UTF-8.
QString FromProgram(const char* text);

HWND DesktopObject();

// A dialog and its controls become valid handles, and stop being so.
void Register(WindowObject* dialog);
void Unregister(WindowObject* dialog);

bool IsLive(HWND window);
bool IsDialog(HWND window);
bool IsControl(HWND window);

// The handle whose widget this is; nullptr for a widget that is none of ours.
WindowObject* ObjectOf(const QWidget* widget);

// The top-level widget of a dialog or control; nullptr for the desktop and stale handles.
QWidget* TopLevelOf(HWND window);

// The dialog's top-level widget or the control's widget; nullptr for the desktop and for
// a handle whose dialog has ended and been destroyed. For tests.
QWidget* WidgetOf(HWND window);

// Everything the platform itself delivers (keys, buttons, timers, close requests) stops
// at a dialog's end; SendMessage does not go through here.
void Deliver(WindowObject* dialog, UINT message, WPARAM wParam, LPARAM lParam);

// The dialog's procedure, for Deliver and SendMessage alike; 0 when it has none.
LRESULT CallProcedure(WindowObject* dialog, UINT message, WPARAM wParam, LPARAM lParam);

}   // namespace desktop
