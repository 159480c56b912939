// The stall, drain and discard rule of the termios ports. The rule itself is the
// contract's (platform/comm.h, at WriteComm, CloseComm and EscapeCommFunction); this is
// where the termios build keeps it:
//
//   QueueOutput   WriteComm's work: the bounded wait for room, the give-up
//   Drain         what CloseComm and a DTR drop give the queued bytes before they act
//   Discard       what a give-up throws away: the output queue and the driver's buffer
//
// Each wait is a poll() on the descriptor with what is left of its deadline, so nothing
// spins. A port counts as stalled (Port::stalled) from a wait that ran out until the
// device takes bytes again (Port::Flush clears it).
#pragma once

#include <cstdint>

#include "platform/desktop/comm_port.h"

namespace desktop {

// WriteComm's result for `size` bytes offered to an open port.
int16_t QueueOutput(Port& port, const void* buffer, int16_t size);

void Drain(Port& port);

void Discard(Port& port);

}   // namespace desktop
