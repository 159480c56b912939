#include "sequencer/waits.h"

#include "platform/comm.h"
#include "platform/reason.h"
#include "platform/windows.h"
#include "sequencer/core.h"
#include "sequencer/modem.h"
#include "sequencer/script.h"
#include "serial/line.h"
#include "serial/port.h"

WaitState Waits;

void NoteWakeTry() {
    if (++Waits.WakeTries != WAKE_TRIES_BEFORE_NOTE + 1) return;
    char label[60];
    if (GetCommLabel(static_cast<int16_t>(Port.PortId), label, sizeof label) == 0)
        wsprintf(label, sizeof label, "%s", Port.PortName);
    const long rate = GetCommRate(static_cast<int16_t>(Port.PortId));
    char text[200];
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

void NoteOkText() {
    if (Waits.OkNoted || Line.ResponseSlots[SLOT_OK][0] != '\0') return;
    Waits.OkNoted = 1;
    ReportNote(
        "OK in the session file's [Modem] section is empty, so no answer of the modem is taken "
        "as OK and the initialisation repeats until Quit: set OK to the modem's answer to Init, "
        "usually OK");
}

void NoteDial(const char* number, int16_t timeout) {
    if (Waits.DialPending && !Waits.TimeoutNoted) {
        Waits.TimeoutNoted = 1;
        char text[320];
        wsprintf(text, sizeof text,
                 "no result from the modem within %i s of dialling %s (Dial timeout in [Modem]): "
                 "dialling again; a redial after a timeout uses up no retry, so this goes on "
                 "until Quit — is the number right, and the modem on the telephone line?",
                 timeout, number[0] != '\0' ? number : "(no number: Phone in [Host] is empty)");
        ReportNote(text);
    }
    Waits.DialPending = 1;
}

void NoteDialResult() { Waits.DialPending = 0; }

void NoteStepWaits() { Waits.StepTicks = 0; }

void NoteStepDone() { Waits.StepTicks = -1; }

void NoteTick() {
    if (Sequencer.CallState != 3 || Waits.StepTicks < 0) return;   // 3: the login script
    if (++Waits.StepTicks != STEP_TICKS_BEFORE_NOTE) return;
    const int16_t step = Script.ScriptStep;
    char text[320];
    const char* expected = Line.ResponseSlots[SLOT_EXPECTED];
    if (expected[0] != '\0')
        wsprintf(text, sizeof text,
                 "login step %i has waited %i s for \"%s\" (Expect%i in [Login]): does the host "
                 "send that text, spelt so? Quit ends the wait",
                 static_cast<int16_t>(step + 1), STEP_TICKS_BEFORE_NOTE / 2, expected, step);
    else
        wsprintf(text, sizeof text,
                 "login step %i has waited %i s for \"%s\" alone (Wrong%i in [Login]; Expect%i is "
                 "empty): Quit ends the wait",
                 static_cast<int16_t>(step + 1), STEP_TICKS_BEFORE_NOTE / 2,
                 Line.ResponseSlots[SLOT_REFUSED], static_cast<int16_t>(step - 1), step);
    ReportNote(text);
}
