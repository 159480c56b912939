// What spans the simulated services: the reset of the whole scene and the program's run.
// Each service defines its own part of sim.h.
#include "platform/sim/sim.h"

#include "platform/sim/clock.h"
#include "platform/sim/comm.h"
#include "platform/sim/exec.h"
#include "platform/sim/records.h"
#include "platform/sim/scheduler.h"
#include "platform/sim/windows.h"

namespace sim {

void Reset() {
    internal::ResetWindows();
    internal::ResetScheduler();
    internal::ResetRecords();
    internal::ResetComm();
    internal::ResetExec();
    internal::ResetClock();
}

int16_t RunWinMain(HINSTANCE module, const char* commandLine) {
    return WinMain(module, nullptr, commandLine, SW_SHOWNORMAL);
}

}   // namespace sim
