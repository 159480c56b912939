// The program's entry and its status window. WinMain checks the session file, sets up
// the port and runs the status window as a modal dialog with no owner; everything after
// that happens in the window's events, which DLGPROC hands to the sequencer (the
// half-second tick), the call clock (the one-second tick), the Quit command and the
// close. The window's handle, MainWindow, is how every other module reaches the window.
#pragma once

#include "platform/types.h"

struct ModuleResources;
extern const ModuleResources AppModule;   // app/resources: templates #1, #2 and icon #6

// Fields of the status window.
constexpr int IDC_NAME = 100;
constexpr int IDC_PHONE = 101;
constexpr int IDC_MONTHCALLS = 102;
constexpr int IDC_MONTHTIME = 103;
constexpr int IDC_QUIT = 104;
constexpr int IDC_RETRIES = 105;
constexpr int IDC_STATUS = 106;
constexpr int IDC_TIMEOUT = 107;
constexpr int IDC_TOTALCALLS = 108;
constexpr int IDC_TOTALTIME = 109;

// The prompt's edit field.
constexpr int IDC_ANSWER = 101;

constexpr UINT TIMER_TICK = 1;
constexpr UINT TIMER_CLOCK = 2;

struct AppState {
    HINSTANCE AppInstance = nullptr;
    HWND MainWindow = nullptr;
};
extern AppState App;

BOOL DLGPROC(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
