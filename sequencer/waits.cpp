/*
 * Tells the user why the modem or the login script is still waiting, without changing how the
 * states wait. The wake, initialise and dial states call in as they try again, and the tick calls
 * in for the login script. A call either tests a counter for equality with its limit or sets a
 * flag in Waits, so a retry that goes on for hours doesn't repeat its note. Nothing here resets
 * those counters and flags except the step's tick count, which starts afresh for each login step.
 */
#include "sequencer/waits.h"

#include <cstring>

#include "platform/comm.h"
#include "platform/reason.h"
#include "platform/windows.h"
#include "sequencer/core.h"
#include "sequencer/script.h"
#include "serial/line.h"
#include "serial/port.h"

WaitState Waits;

void CountWakeTry() {
    // DetectModem calls this before it sends, so the 11th call means that ten "ATZ" have gone
    // unanswered. Testing for equality, not for more, keeps the later tries quiet.
    if (++Waits.WakeTries != WAKE_TRIES_BEFORE_NOTE + 1) return;
    char label[PORT_LABEL_SIZE];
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
    // InitModem loads the text again at each try and calls this each time; the flag keeps it to
    // one note.
    if (Waits.OkNoted || ok[0] != '\0') return;
    Waits.OkNoted = 1;
    ReportNote(
        "OK in the session file's [Modem] section is empty, so no answer of the modem is taken "
        "as OK and the initialisation repeats until Quit: set OK to the modem's answer to Init, "
        "usually OK");
}

// What the modem sent, readable: the line ends and other control bytes as escapes.
static void Shown(const char* bytes, char* out, int16_t size) {
    int16_t n = 0;
    for (; *bytes != '\0'; ++bytes) {
        // As a signed char, a byte such as 0xE9 would be negative and print with extra leading F
        // digits; unsigned, it gives \xE9.
        const auto c = static_cast<unsigned char>(*bytes);
        char piece[5];
        if (c == '\r')
            wsprintf(piece, sizeof piece, "\\r");
        else if (c == '\n')
            wsprintf(piece, sizeof piece, "\\n");
        else if (c < 0x20 || c >= 0x7F || c == '"' || c == '\\')
            wsprintf(piece, sizeof piece, "\\x%02X", static_cast<int16_t>(c));
        else
            wsprintf(piece, sizeof piece, "%c", static_cast<int16_t>(c));
        const auto len = static_cast<int16_t>(std::strlen(piece));
        // Stops before a piece that would not fit whole, so no escape is cut in half and one byte
        // is left for the ending zero.
        if (n + len >= size) break;
        std::memcpy(out + n, piece, static_cast<size_t>(len));
        n = static_cast<int16_t>(n + len);
    }
    out[n] = '\0';
}

void CountInitTry(const char* init, const char* ok) {
    char seen[RECENT_INPUT_SIZE];
    // Taken at each try, even when no note follows: this empties the kept input, so the note
    // quotes what came since the try before and not a mixture of several answers.
    TakeRecentInput(seen, sizeof seen);
    // An empty OK text has its own note.
    if (ok[0] == '\0' || ++Waits.InitTries != INIT_TRIES_BEFORE_NOTE + 1) return;
    char text[400];
    if (seen[0] == '\0') {
        wsprintf(text, sizeof text,
                 "the modem has not answered Init \"%s\" (in [Modem]) for %i tries: the "
                 "initialisation repeats until Quit — does the line run at the modem's rate?",
                 init, INIT_TRIES_BEFORE_NOTE);
    } else {
        // The kept input has at most 39 bytes and each becomes at most four characters: 156 and
        // the ending zero fit into 160.
        char shown[4 * RECENT_INPUT_SIZE];
        Shown(seen, shown, sizeof shown);
        wsprintf(text, sizeof text,
                 "the modem has answered Init \"%s\" %i times without \"%s\" (OK in [Modem]), "
                 "last with \"%s\": the initialisation repeats until Quit — is OK the "
                 "modem's whole answer, and the line at the modem's rate?",
                 init, INIT_TRIES_BEFORE_NOTE, ok, shown);
    }
    ReportNote(text);
}

void NoteDialTimeout(const char* number, int16_t timeout, int16_t held) {
    // A held command never reached the modem, so the advice about the number would mislead. It has
    // its own flag, so a later real timeout still gets its note.
    if (held) {
        if (Waits.HeldNoted) return;
        Waits.HeldNoted = 1;
        // What holds the output is the flow control that is on: the port layer sees only
        // that nothing was taken.
        const bool xoff = PortHeldByXoff(), cts = PortHeldByCts();
        // Stays when neither kind of flow control is holding the output at this moment.
        const char* by = "by the device";
        if (xoff && cts)
            by = "by XOFF from the modem (fOutX in [Comm]) or CTS low (OutxCtsFlow)";
        else if (xoff)
            by = "by XOFF from the modem (fOutX in [Comm])";
        else if (cts)
            by = "by CTS low (OutxCtsFlow in [Comm])";
        char text[400];
        wsprintf(text, sizeof text,
                 "the dial command for %s did not go out: the port took nothing for %i s, its "
                 "output held %s; dialling again every %i s until Quit — is the modem switched "
                 "on, and set to the same flow control?",
                 number[0] != '\0' ? number : "(no number)",
                 static_cast<int16_t>(COMM_WRITE_STALL_MS / 1000), by, timeout);
        ReportNote(text);
        return;
    }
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
    // RunScript ends the count when a text matches; the state check covers a script that was left
    // in another way.
    if (!InLoginScript() || Waits.StepTicks < 0) return;
    if (++Waits.StepTicks != STEP_TICKS_BEFORE_NOTE) return;
    const int16_t step = LoginStep();
    char text[320];
    const char* expected = StepExpected();
    // With no expected text, RunScript waits only if a refusal text is loaded, which needs a step
    // above 0, so step - 1 is a real key number. For step = 2 the note says "login step 3", Wrong1
    // and Expect2, and 120 / 2 = 60 s.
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
