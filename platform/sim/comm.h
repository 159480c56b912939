// Inside the simulated build of the communications services (comm.cpp), for the loop in
// windows.cpp and the reset: when the peers next have output due, moving that output
// into the open ports' input queues, and the state back to the start; and whether an
// identifier names an open port, for the standing call's record.
#pragma once

#include <cstdint>

namespace sim::internal {

int64_t CommNextEventMs();
void CommPump(int64_t nowMs);
void ResetComm();
bool CommIsOpen(int16_t id);

}   // namespace sim::internal
