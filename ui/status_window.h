// The status window as every module sees it: its handle, the ids of its fields and of
// the prompt's edit field, and the ids of its timers. The entry point (app/) fills in
// the handle when the window opens; the states, the line and the statistics only use it.
// Beside it in ui/: the window's templates and icon (resources/) and the fields that the
// dialogue trace follows (trace_fields.cpp).
#pragma once

#include "platform/types.h"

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
// The close's tries to write the session file while another program holds its lock
// (app/close.h).
constexpr UINT TIMER_SAVE = 3;
// The close's looks at the modem's answer to the hang-up command (app/close.h).
constexpr UINT TIMER_HANGUP = 4;

struct AppState {
    HINSTANCE AppInstance = nullptr;
    HWND MainWindow = nullptr;
};
extern AppState App;
