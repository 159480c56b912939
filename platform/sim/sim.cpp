// What spans the simulated services: the reset of the whole scene and the program's run.
// Each service defines its own part of sim.h.
#include "platform/sim/sim.h"

#include "platform/common/reason.h"

#include "platform/sim/clock.h"
#include "platform/sim/comm.h"
#include "platform/sim/exec.h"
#include "platform/sim/records.h"
#include "platform/sim/windows.h"

namespace sim {

void Reset() {
    internal::ResetWindows();
    internal::ResetRecords();
    internal::ResetComm();
    internal::ResetExec();
    internal::ResetClock();
    common::ForgetReasons();
}

namespace {
int16_t g_lastResult = 0;
}

int16_t RunWinMain(HINSTANCE module, const char* commandLine) {
    g_lastResult = WinMain(module, nullptr, commandLine, SW_SHOWNORMAL);
    return g_lastResult;
}

int ExitStatus() { return common::ExitStatus(g_lastResult); }

}   // namespace sim
