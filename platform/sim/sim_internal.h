// Glue between the simulated services: the records, the loop's view of the serial
// line, and the resets of each service.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sim/sim.h"

namespace sim::internal {

void Note(Rec kind, int id, std::string text, std::string detail = {});

// The serial line's part in the loop: when its peers next have output due, and moving
// that output into the open ports' input queues.
int64_t CommNextEventMs();
void CommPump(int64_t nowMs);

void ResetComm();
void ResetExec();
void ResetClock();

}   // namespace sim::internal
