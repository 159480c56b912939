#include "sequencer/script.h"

#include <cstring>

#include "platform/call_bus.h"
#include "platform/reason.h"
#include "platform/trace_marks.h"
#include "platform/windows.h"
#include "sequencer/core.h"
#include "sequencer/waits.h"
#include "serial/line.h"
#include "session/session.h"
#include "ui/status_window.h"

ScriptState Script;

static void LoginKey(char* name, const char* format, int16_t number) {
    wsprintf(name, 20, format, number);
}

static void LoginString(const char* format, int16_t number, char* slot) {
    char key[20];
    LoginKey(key, format, number);
    GetSessionString("Login", key, "", slot, RESPONSE_TEXT_SIZE);
}

static int16_t LoginInt(const char* format, int16_t number, int16_t defaultValue) {
    char key[20];
    LoginKey(key, format, number);
    return GetSessionInt("Login", key, defaultValue);
}

// An answer that is masked when typed, or would be if the file left it open, is a secret:
// it reaches the trace as "***", and its echo is blanked in the host's last words. For a
// fixed answer Secret<k> is read for this alone.
static void HideSecretAnswer(int16_t asked) {
    const char* answer = Line.ResponseSlots[SLOT_EXPECTED];
    if (!(asked ? Script.SecretAnswer : LoginInt("Secret%i", Script.ScriptStep, 1))) return;
    if (TraceOn()) MarkSecret(static_cast<int16_t>(std::strlen(answer)));
    HideInHostLines(answer);
}

// A refused answer only brings the same request back; said, the user can tell a mistyped
// password from a script that goes round. Once per step: a fixed answer that the host
// refuses again and again is said once.
static void NoteRefusal(int16_t refused, const char* text) {
    if (refused == Script.RefusalNoted) return;
    Script.RefusalNoted = refused;
    char note[200];
    wsprintf(note, sizeof note,
             "login step %i: the host refused the answer (\"%s\", Wrong%i in [Login]); the "
             "script goes on at step %i",
             static_cast<int16_t>(refused + 1), text, refused,
             static_cast<int16_t>(Script.ScriptStep + 1));
    ReportNote(note);
}

static void AskUser() {
    FARPROC proc = MakeProcInstance(PROMPTPROC, App.AppInstance);
    DialogBox(App.AppInstance, "#2", App.MainWindow, proc);
    FreeProcInstance(proc);
}

void RunScript(int16_t event) {
    char* expected = Line.ResponseSlots[SLOT_EXPECTED];
    char* refused = Line.ResponseSlots[SLOT_REFUSED];
    if (event == EV_EXPIRED) {
        SetRetries(-1);
        char status[40];
        wsprintf(status, sizeof status, "Running script - step %i",
                 static_cast<int16_t>(Script.ScriptStep + 1));
        SetDlgItemText(App.MainWindow, IDC_STATUS, status);
        LoginString("Expect%i", Script.ScriptStep, expected);
        if (Script.ScriptStep > 0)
            LoginString("Wrong%i", static_cast<int16_t>(Script.ScriptStep - 1), refused);
        else
            refused[0] = '\0';
        if (expected[0] == '\0' && refused[0] == '\0') {
            SetTimeout(0);
            Sequencer.CallState++;
        } else {
            SetTimeout(-1);
            StartStepWait();
            OfferCallPhase(CALL_LOGGING_IN, static_cast<int16_t>(Script.ScriptStep + 1), -1);
        }
    } else if (event == EV_INPUT) {
        int16_t r = MatchResponses(SCRIPT_SLOTS);
        if (r != 0) EndStepWait();
        if (r == SlotMatched(SLOT_EXPECTED)) {
            LoginString("Respond%i", Script.ScriptStep, expected);
            int16_t asked = expected[0] == '\0';
            if (asked) {
                Script.SecretAnswer = LoginInt("Secret%i", Script.ScriptStep, 1);
                AskUser();
            }
            HideSecretAnswer(asked);
            SendLine(expected);
            // A typed answer (a password, as a rule) is not kept once it has gone out;
            // the next step loads its own text into the slot before anything reads it.
            std::memset(expected, 0, RESPONSE_TEXT_SIZE);
            SetTimeout(0);
            Script.ScriptStep++;
        } else if (r == SlotMatched(SLOT_REFUSED)) {
            const int16_t refusedStep = static_cast<int16_t>(Script.ScriptStep - 1);
            Script.ScriptStep = LoginInt("Goto%i", refusedStep, 0);
            NoteRefusal(refusedStep, refused);
            SetTimeout(0);
        }
    }
}

int16_t LoginStep() { return Script.ScriptStep; }

const char* StepExpected() { return Line.ResponseSlots[SLOT_EXPECTED]; }

const char* StepRefusal() { return Line.ResponseSlots[SLOT_REFUSED]; }

static void CentreOnDesktop(HWND dialog) {
    RECT desktop{};
    RECT r{};
    GetWindowRect(GetDesktopWindow(), &desktop);
    GetWindowRect(dialog, &r);
    int16_t w = static_cast<int16_t>(r.right - r.left);
    int16_t h = static_cast<int16_t>(r.bottom - r.top);
    int16_t x = static_cast<int16_t>(static_cast<int16_t>(desktop.right - w) / 2);
    int16_t y = static_cast<int16_t>(static_cast<int16_t>(desktop.bottom - h) / 2);
    SetWindowPos(dialog, nullptr, x, y, w, h, 0);
}

BOOL PROMPTPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        CentreOnDesktop(dialog);
        SendDlgItemMessage(dialog, IDC_ANSWER, EM_SETPASSWORDCHAR, Script.SecretAnswer ? 'x' : 0,
                           0);
        // The prompt has no label: a screen reader names the field by the text it answers.
        char asked[RESPONSE_TEXT_SIZE];
        LoginString("Expect%i", Script.ScriptStep, asked);
        if (asked[0] != '\0') SetDlgItemAccessibleName(dialog, IDC_ANSWER, asked);
        HWND edit = GetDlgItem(dialog, IDC_ANSWER);
        SetFocus(edit);
        ShowCaret(edit);
    } else if (message == WM_COMMAND && wParam == IDOK) {
        // The answer goes straight into the response slot; it is kept nowhere else.
        char* answer = Line.ResponseSlots[SLOT_EXPECTED];
        WORD most = RESPONSE_TEXT_SIZE - 1;
        std::memcpy(answer, &most, sizeof most);
        LRESULT n =
            SendDlgItemMessage(dialog, IDC_ANSWER, EM_GETLINE, 0, reinterpret_cast<LPARAM>(answer));
        if (n < 0 || n > most) n = 0;
        answer[n] = '\0';
        EndDialog(dialog, 0);
    }
    return FALSE;
}
