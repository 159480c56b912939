// The plain types that every service header and the program share: the 16-bit integers
// of the program's data, window and instance handles, and the message numbers that the
// dialog procedures answer.
//
// A handle is an opaque pointer. Each build of the window services (desktop on Qt,
// simulated in virtual time) defines what a window is; the program only passes handles
// on. LPARAM is as wide as a pointer, because the border query and the edit field's
// line copy hand a pointer through it.
#pragma once

#include <cstdint>

using BOOL = int16_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using UINT = uint16_t;
using LONG = int32_t;
using WPARAM = uint16_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

struct WindowObject;   // defined by the build of the window services
using HWND = WindowObject*;

struct ModuleResources;   // ui/resources: templates and icons of the program
using HINSTANCE = const ModuleResources*;

struct IconResource;
using HICON = const IconResource*;

// The dialog procedure's signature; both the status window's and the prompt's.
using FARPROC = BOOL (*)(HWND, UINT, WPARAM, LPARAM);

struct RECT {
    int16_t left;
    int16_t top;
    int16_t right;
    int16_t bottom;
};

// Messages the program sends or answers.
constexpr UINT WM_CLOSE = 0x0010;
// WM_CLOSE's lParam when a signal (SIGTERM, SIGINT, SIGHUP) asks: nobody may be there to
// answer a box. 0 when the desktop asks, or the program itself.
constexpr LPARAM CLOSE_BY_SIGNAL = 1;
constexpr UINT WM_ENDSESSION = 0x0016;   // wParam TRUE: the session ends, windows or not
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;
constexpr UINT EM_GETLINE = WM_USER + 20;
constexpr UINT EM_SETPASSWORDCHAR = WM_USER + 28;
// The 3-D control library's border query; lParam points to a 16-bit answer.
constexpr UINT WM_DLGBORDER = 0x11EF;

// Command ids the dialog manager itself sends.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
