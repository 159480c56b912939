// Inside the simulated build of the program start (exec.cpp): its reset.
#pragma once

namespace sim::internal {

void ResetExec();

}   // namespace sim::internal
