// The simulated build's record of everything the program shows, sends and starts (read
// through sim::Records); each service notes its own events here.
#pragma once

#include <string>

#include "platform/sim/sim.h"

namespace sim::internal {

void Note(Rec kind, int id, std::string text, std::string detail = {}, std::string reason = {});
void ResetRecords();

}   // namespace sim::internal
