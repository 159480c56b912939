// The inside of the reasons (platform/reason.h) for the builds: the reason held for the
// next message box, and the exit status the run has earned.
//
// Index:
//   TakeReason()         the reason held for the next box ("" when none), now forgotten
//   ExitStatus(result)   WinMain's result, or 1 when the run was marked failed
//   ForgetReasons()      no reason held, the run not failed: a fresh start for tests
#pragma once

#include <string>

#include "platform/types.h"

namespace common {

std::string TakeReason();
int ExitStatus(int16_t winMainResult);
void ForgetReasons();

}   // namespace common
