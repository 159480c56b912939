// The login script: numbered steps in the session's "Login" section. Step k waits for
// Expect<k> and answers it with Respond<k>, or with what the user types into the prompt
// when Respond<k> is empty (masked unless Secret<k> is 0). While step k waits, Wrong<k-1>
// means the host refused step k-1's answer, and the script goes on at Goto<k-1>. A step
// with nothing to wait for ends the script. Only the step number is kept between steps.
#pragma once

#include "platform/types.h"

// The response slots of the login script: the step's expected text, then the previous
// step's refusal text; after a match the expected text's slot holds the answer sent.
enum ScriptSlot : int16_t { SLOT_EXPECTED, SLOT_REFUSED, SCRIPT_SLOTS };

struct ScriptState {
    int16_t ScriptStep = 0;
    int16_t SecretAnswer = 0;
    int16_t RefusalNoted = -1;   // the step whose refused answer was said last
};
extern ScriptState Script;

// The step that runs, its expected text and, while it waits, the previous step's
// refusal text (for the note on a long wait).
int16_t LoginStep();
const char* StepExpected();
const char* StepRefusal();

BOOL PROMPTPROC(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
