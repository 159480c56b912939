/*
 * Drives a call as a table of states over the one shared Sequencer record. SetTimeout arms the
 * countdown, each tick takes one step off it, and the handler picked by CallState hears of expiry
 * first and of waiting input only otherwise.
 */
#include "sequencer/core.h"

#include "platform/windows.h"
#include "sequencer/waits.h"
#include "serial/line.h"
#include "ui/status_window.h"

SequencerState Sequencer;

// CallState is the index here, so the order is fixed: QuitCommand relies on HangUp being entry 5.
const StateHandler StateTable[6] = {
    DetectModem, InitModem, DialHost, RunScript, LaunchPrograms, HangUp,
};

void SetTimeout(int16_t seconds) {
    if (seconds > LONGEST_WAIT) seconds = LONGEST_WAIT;
    if (seconds < MOST_NEGATIVE_WAIT) seconds = MOST_NEGATIVE_WAIT;
    Sequencer.TimeoutCount = static_cast<int16_t>(2 * seconds);
    if (seconds > 0)
        SetDlgItemInt(App.MainWindow, IDC_TIMEOUT, static_cast<UINT>(seconds), TRUE);
    else
        SetDlgItemText(App.MainWindow, IDC_TIMEOUT, "N/A");
}

// Returns the count before the decrement. SetTimeout(1) stores 2, so ticks return 2, 1, 0 and the
// third expires; the count is then -1, and later ticks return 1, which never reads as expiry.
int16_t TickTimeout() {
    if (Sequencer.TimeoutCount < 0) {
        SetDlgItemText(App.MainWindow, IDC_TIMEOUT, "N/A");
        return 1;
    }
    SetDlgItemInt(App.MainWindow, IDC_TIMEOUT, static_cast<UINT>(Sequencer.TimeoutCount / 2), TRUE);
    return Sequencer.TimeoutCount--;
}

void SetRetries(int16_t count) {
    Sequencer.RetriesLeft = count;
    if (count < 0)
        SetDlgItemText(App.MainWindow, IDC_RETRIES, "N/A");
    else
        SetDlgItemInt(App.MainWindow, IDC_RETRIES, static_cast<UINT>(count), TRUE);
}

void SequencerTick() {
    if (Sequencer.InTick) return;
    // Not inside the tick: its box must let a close (a signal's) or Quit hang up through
    // the ticks that follow.
    if (EndCallOnLostLine()) return;
    Sequencer.InTick = 1;
    CountStepWait();
    if (TickTimeout() == 0)
        StateTable[Sequencer.CallState](EV_EXPIRED);
    else if (InputWaiting())
        StateTable[Sequencer.CallState](EV_INPUT);
    Sequencer.InTick = 0;
}

int16_t InLoginScript() { return StateTable[Sequencer.CallState] == RunScript ? 1 : 0; }

// Sets the timer again because LaunchPrograms kills it. The zero countdown lets the next tick that
// runs its step call HangUp with EV_EXPIRED.
void QuitCommand() {
    SetTimer(App.MainWindow, TIMER_TICK, 500, nullptr);
    SetTimeout(0);
    Sequencer.CallState = 5;
}
