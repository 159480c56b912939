// Inside the simulated build of the window services (windows.cpp): its reset, which
// also sets virtual time back to 0.
#pragma once

namespace sim::internal {

void ResetWindows();

}   // namespace sim::internal
