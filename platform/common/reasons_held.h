// The inside of the reasons (platform/reason.h) for the builds: the reason held for the
// next message box, and the exit status the run has earned.
//
// Index:
//   TakeReason(boxText)  the reason held for the next box ("" when none, or when it says
//                        just what the box says), now forgotten
//   NotifyThrough(f)     notes and reasons go to the desktop through f, the build's
//                        NotifyUser (platform/notify.h); the tools beside the dialer,
//                        which share this code, give none and tell no desktop
//   NotifyUnshownReason()  the held reason to the desktop's notifications, once, unless
//                        a box has taken it: the builds call it when a message to a
//                        dialog procedure has been handled (a box that shows a reason
//                        opens in the same message) and when WinMain has returned
//   ExitStatus(result)   WinMain's result, or 1 when the run was marked failed
//   ForgetReasons()      no reason held, the run not failed: a fresh start for tests
#pragma once

#include <string>

#include "platform/types.h"

namespace common {

std::string TakeReason(const char* boxText);
using Notifier = void (*)(const char* summary, const char* body);
void NotifyThrough(Notifier notify);
void NotifyUnshownReason();
int ExitStatus(int16_t winMainResult);
void ForgetReasons();

}   // namespace common
