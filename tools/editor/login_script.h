// The login script of a session file as steps, the way the dialer runs it: step n waits
// for Expect(n) and answers Respond(n), or asks the user (masked unless Secret(n) is 0)
// when Respond(n) is empty; while step n + 1 waits, Wrong(n) is the host's refusal of
// that answer and sends the script to step Goto(n). Read from the text and written back
// as keys: a step the file has changes only in the keys that now read otherwise, so that
// every other line keeps its bytes; a new step is written whole, and the keys of a step
// that goes are cleared, so that no leftover of it is read.
//
// The usual login ("login:", the user name, "Password:" asked for at each call) is one
// shape of it. A refused password is noticed only where the script waits, after the
// password, for what the host shows after a good login ("Welcome", "PPP"): meanwhile the
// refusal text sends it back to the user name, and the password is asked for again. A
// refusal text alone would leave that step waiting for nothing else, and the dialer would
// wait there for ever after every good login; so without the good login's text the
// refusal text is not written, and a refused password ends the script (the terminal, or
// whatever follows, shows the host's refusal). Every step that waits for a text also
// answers it: the good login's text with the answer given, or, with none, one the dialer
// asks for at each call (shown as typed: it is no password).
#pragma once

#include <string>
#include <vector>

#include "tools/editor/session_text.h"

struct LoginStep {
    std::string expect;
    std::string respond;   // empty with ask
    bool ask = false;
    bool masked = true;
    std::string wrong;   // the refusal of this step's answer, looked for at the next step
    int next = 0;        // where a refusal goes (Goto)
};

// Step n as the text has it, and the script: the steps up to the last that waits for
// anything.
LoginStep ReadStep(const SessionText& text, int n);
std::vector<LoginStep> ReadScript(const SessionText& text);
// The Login keys set so that the script reads as steps.
void WriteScript(SessionText& text, const std::vector<LoginStep>& steps);

struct UsualLogin {
    std::string user;
    std::string userPrompt = "ogin:";
    std::string passwordPrompt = "assword:";
    std::string refusal = "incorrect";
    // The step after a good login, if any: what the host says, and the answer (empty:
    // asked for at each call).
    std::string thenExpect;
    std::string thenRespond;
};

std::vector<LoginStep> UsualSteps(const UsualLogin& login);
// The usual login that these steps are, if they are one.
bool IsUsual(const std::vector<LoginStep>& steps, UsualLogin* login);
