// Inside the simulated build's virtual time (scheduler.cpp): the modal loops that advance
// it from event to event, the windows' timers among those events, and its reset. The
// events of one millisecond go in this order: a peer's output, a scheduled action
// (sim::At), a timer; events of one kind go in the order they were scheduled.
#pragma once

#include "platform/types.h"

namespace sim::internal {

// Runs a modal loop until *done, or until nothing is left to happen or the time limit is
// passed: then every open loop ends. `ends` is what ending this loop from outside sets
// (a dialog's end flag, a message box's); nullptr for a wait that only its own time ends.
void ModalLoop(HWND dialog, bool* ends, const bool* done);
// Ends the loop of a dialog and every loop opened inside it.
void EndLoopsOf(HWND dialog);

// A timer of a window, delivered to it as WM_TIMER by SendMessage. True when it is new or
// its period changed; the same period leaves it untouched, so that it keeps its phase.
bool StartTimer(HWND window, UINT id, UINT period);
bool StopTimer(HWND window, UINT id);
void StopTimersOf(HWND window);

// Virtual time back to 0, nothing scheduled, no timer.
void ResetScheduler();

}   // namespace sim::internal
