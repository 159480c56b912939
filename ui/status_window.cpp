// The status window's handle, which WinMain and the window's procedure fill in.
#include "ui/status_window.h"

AppState App;
