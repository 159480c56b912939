// Inside the simulated build of the call offer (call_bus.cpp): its reset.
#pragma once

namespace sim::internal {

void ResetCallOffer();

}   // namespace sim::internal
