// Inside the simulated build of the date (clock.cpp): its reset.
#pragma once

namespace sim::internal {

void ResetClock();

}   // namespace sim::internal
