#include "sequencer/waits.h"

#include "platform/reason.h"
#include "platform/windows.h"
#include "sequencer/core.h"
#include "sequencer/script.h"
#include "serial/port.h"

WaitState Waits;

void CountWakeTry() {
    if (++Waits.WakeTries != WAKE_TRIES_BEFORE_NOTE + 1) return;
    // Room for a whole /dev/serial/by-id/... name.
    char label[300];
    GetPortLabel(label, sizeof label);
    const long rate = GetPortRate();
    char text[420];
    if (rate > 0)
        wsprintf(text, sizeof text,
                 "no answer from the modem on %s after %i tries: is it switched on, connected, "
                 "at %li bit/s?",
                 label, WAKE_TRIES_BEFORE_NOTE, rate);
    else
        wsprintf(text, sizeof text,
                 "no answer from the modem on %s after %i tries: is it switched on and connected?",
                 label, WAKE_TRIES_BEFORE_NOTE);
    ReportNote(text);
}

void NoteIfOkEmpty(const char* ok) {
    if (Waits.OkNoted || ok[0] != '\0') return;
    Waits.OkNoted = 1;
    ReportNote(
        "OK in the session file's [Modem] section is empty, so no answer of the modem is taken "
        "as OK and the initialisation repeats until Quit: set OK to the modem's answer to Init, "
        "usually OK");
}

void NoteDialTimeout(const char* number, int16_t timeout) {
    if (Waits.TimeoutNoted) return;
    Waits.TimeoutNoted = 1;
    char text[320];
    wsprintf(text, sizeof text,
             "no result from the modem within %i s of dialling %s (Dial timeout in [Modem]): "
             "dialling again; a redial after a timeout uses up no retry, so this goes on "
             "until Quit — is the number right, and the modem on the telephone line?",
             timeout, number[0] != '\0' ? number : "(no number: Phone in [Host] is empty)");
    ReportNote(text);
}

void NoteEndlessDial(int16_t timeout) {
    if (Waits.EndlessNoted) return;
    Waits.EndlessNoted = 1;
    char text[200];
    wsprintf(text, sizeof text,
             "Dial timeout in [Modem] is %i, below 0, so no countdown runs: the dial waits "
             "for the modem's result for ever and is never dialled again; Quit ends the wait",
             timeout);
    ReportNote(text);
}

void StartStepWait() { Waits.StepTicks = 0; }

void EndStepWait() { Waits.StepTicks = -1; }

void CountStepWait() {
    if (!InLoginScript() || Waits.StepTicks < 0) return;
    if (++Waits.StepTicks != STEP_TICKS_BEFORE_NOTE) return;
    const int16_t step = LoginStep();
    char text[320];
    const char* expected = StepExpected();
    if (expected[0] != '\0')
        wsprintf(text, sizeof text,
                 "login step %i has waited %i s for \"%s\" (Expect%i in [Login]): does the host "
                 "send that text, spelt so? Quit ends the wait",
                 static_cast<int16_t>(step + 1), STEP_TICKS_BEFORE_NOTE / 2, expected, step);
    else
        wsprintf(text, sizeof text,
                 "login step %i has waited %i s for \"%s\" alone (Wrong%i in [Login]; Expect%i is "
                 "empty): Quit ends the wait",
                 static_cast<int16_t>(step + 1), STEP_TICKS_BEFORE_NOTE / 2, StepRefusal(),
                 static_cast<int16_t>(step - 1), step);
    ReportNote(text);
}
