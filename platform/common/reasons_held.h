// The inside of the reasons (platform/reason.h) for the builds: the reason held for the
// next message box, and the exit status the run has earned.
//
// Index:
//   TakeReason(boxText)  the reason held for the next box ("" when none, or when it says
//                        just what the box says), now forgotten
//   ExitStatus(result)   WinMain's result, or 1 when the run was marked failed
//   ForgetReasons()      no reason held, the run not failed: a fresh start for tests
#pragma once

#include <string>

#include "platform/types.h"

namespace common {

std::string TakeReason(const char* boxText);
int ExitStatus(int16_t winMainResult);
void ForgetReasons();

}   // namespace common
