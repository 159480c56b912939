// What spans the simulated services: the reset of the whole scene and the program's run.
// Each service defines its own part of sim.h.
#include "platform/sim/sim.h"

#include <string>

#include "platform/common/reasons_held.h"
#include "platform/common/trace_log.h"
#include "platform/notify.h"
#include "platform/sim/call_bus.h"
#include "platform/sim/clock.h"
#include "platform/sim/comm.h"
#include "platform/sim/exec.h"
#include "platform/sim/records.h"
#include "platform/sim/scheduler.h"
#include "platform/sim/windows.h"
#include "platform/trace_events.h"

namespace sim {
namespace {

// Kept between runs: TraceTo fills it, each RunWinMain opens its trace from it, and Reset empties
// it. The field table is held by pointer only, so it must outlive those runs.
struct TraceTarget {
    std::string target;
    const TracedField* fields = nullptr;
};
TraceTarget g_trace;
int16_t g_lastResult = 0;

}   // namespace

// Call this outside any modal loop, not from an action given to At: ModalLoop pops its own entry
// when it finishes, and ResetScheduler has emptied that list. Actions still pending are dropped
// without being run.
void Reset() {
    internal::ResetWindows();
    internal::ResetScheduler();
    internal::ResetRecords();
    internal::ResetComm();
    internal::ResetExec();
    internal::ResetCallOffer();
    internal::ResetClock();
    g_trace = {};
    common::ForgetReasons();
    common::NotifyThrough(NotifyUser);
}

void TraceTo(std::string target, const TracedField* fields) {
    g_trace = {std::move(target), fields};
}

// Virtual time carries on from the previous run unless Reset comes between. A null command line is
// traced as empty but reaches WinMain as null.
int16_t RunWinMain(HINSTANCE module, const char* commandLine) {
    common::NotifyThrough(NotifyUser);
    common::OpenTrace(g_trace.target.c_str(), g_trace.fields, Now);
    common::Trace(TRACE_START, common::EscapeBytes(commandLine != nullptr ? commandLine : ""));
    g_lastResult = WinMain(module, nullptr, commandLine, SW_SHOWNORMAL);
    common::NotifyUnshownReason();
    common::CloseTrace();
    return g_lastResult;
}

// Works from the result RunWinMain stored last, 0 before the first run.
int ExitStatus() { return common::ExitStatus(g_lastResult); }

}   // namespace sim
