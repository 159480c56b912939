// Inside the simulated build of the window services (windows.cpp): its reset.
#pragma once

namespace sim::internal {

void ResetWindows();

}   // namespace sim::internal
