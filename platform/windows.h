// The window services the program runs on: modal dialogs built from templates, their
// fields and title, message boxes, timers, window placement and minimising, and the
// edit field of the prompt. Two builds provide them, chosen at link time:
//
//   desktop    Qt 6 Widgets (platform/desktop/windows.cpp)
//   simulated  virtual time and a record of every call (platform/sim/windows.cpp)
//
// Rules both builds keep, because the program's timing rests on them:
//  - One thread. A dialog procedure is called for WM_INITDIALOG when its dialog is built
//    (before it is shown), WM_TIMER for each expiry of the dialog's timers, WM_COMMAND for
//    buttons and for the dialog keys (Enter gives IDOK, Escape IDCANCEL), and WM_CLOSE when
//    the desktop (or a signal, SIGTERM, SIGINT, SIGHUP: lParam CLOSE_BY_SIGNAL) asks the
//    program to end. When the
//    display itself goes away, the newest open dialog without an owner gets
//    WM_ENDSESSION (wParam TRUE) instead: its windows can no longer be asked anything, and
//    the program ends when the procedure returns (the desktop build: with status 1).
//  - DialogBox runs a modal loop and returns after EndDialog, once the message in which
//    EndDialog was called has been handled. Loops nest: every timer of every open dialog
//    keeps firing inside a nested loop and inside a message box. The owner of a dialog is
//    disabled while the dialog runs. When a dialog ends, the dialogs and message boxes
//    opened inside its loop end with it (owned windows go with their owner), so a close
//    request always ends the program; such a dialog returns -1 and such a box 0.
//  - MessageBox disables its owner, if it has one, while it runs, and returns IDOK when
//    it is dismissed. Below its text it shows the reason reported last (ReportReason,
//    platform/reason.h), which a screen reader reads with it, and forgets it; a box with
//    no reason since the last box shows its text alone.
//  - SendMessage calls the procedure directly and returns its result.
//  - SetTimer on a running id with the same period leaves it running in its phase; with
//    another period it starts over from now with that one. A zero period is the
//    shortest (1 ms): the timer fires, and time goes on.
#pragma once

#include <cstdarg>

#include "platform/resources.h"

constexpr int SW_SHOWNORMAL = 1;
constexpr UINT MB_ICONSTOP = 0x0010;
constexpr int GCW_HICON = -14;

// The program's entry point, which the platform's start-up calls.
int16_t WinMain(HINSTANCE instance, HINSTANCE previous, const char* commandLine, int16_t show);
// The program's module: its dialog templates #1 and #2 and its icon #6 (ui/resources/),
// which the platform's start-up hands to WinMain as its instance. The program defines it.
extern const ModuleResources AppModule;

int16_t DialogBox(HINSTANCE instance, const char* templateName, HWND owner, FARPROC proc);
void EndDialog(HWND dialog, int16_t result);
int16_t MessageBox(HWND owner, const char* text, const char* caption, UINT style);

UINT SetTimer(HWND window, UINT id, UINT milliseconds, void* procedure);
BOOL KillTimer(HWND window, UINT id);

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);

void SetDlgItemText(HWND dialog, int id, const char* text);
void SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
void SetWindowText(HWND window, const char* text);

void GetWindowRect(HWND window, RECT* rect);
BOOL SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
HWND GetDesktopWindow();
BOOL CloseWindow(HWND window);   // minimises
BOOL IsIconic(HWND window);

HICON LoadIcon(HINSTANCE instance, const char* name);
LONG SetClassLong(HWND window, int index, HICON icon);

HWND GetDlgItem(HWND dialog, int id);
// Beyond the platform's calls: the name a screen reader gives a control that has no label
// of its own (the prompt's edit field: the text it answers). Nothing on screen changes.
void SetDlgItemAccessibleName(HWND dialog, int id, const char* name);
HWND SetFocus(HWND window);
void ShowCaret(HWND window);

FARPROC MakeProcInstance(FARPROC procedure, HINSTANCE instance);
void FreeProcInstance(FARPROC procedure);

BOOL Ctl3dRegister(HINSTANCE instance);
BOOL Ctl3dAutoSubclass(HINSTANCE instance);
BOOL Ctl3dUnregister(HINSTANCE instance);

// Formats as the platform's wsprintf: "%i" takes a 16-bit value. The output is cut to
// size - 1 characters and always terminated. Returns the length written.
int wsprintf(char* buffer, int size, const char* format, ...);
