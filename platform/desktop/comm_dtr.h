// DTR and hang-up-on-close on the termios ports: when DTR drops, how long it stays low,
// and when the device has HUPCL. The rule is the contract's (platform/comm.h, at
// EscapeCommFunction); why it is so is that the port is closed twice in a run. The close
// before the follow-on programs start must leave the call up for them, so HUPCL is
// cleared from the open on and DTR stays as it is; the final close, after the program
// dropped DTR, holds DTR low COMM_DTR_DROP_MS (a modem set to AT&D2 hangs up then) and
// gives the device back its own HUPCL.
//
// A pseudo-terminal has no modem lines and refuses the DTR calls, which costs nothing.
#pragma once

#include <termios.h>

#include "platform/desktop/comm_port.h"

namespace desktop {

// The settings a device found as `original` is held with until SetCommState: nothing
// waits for carrier, and nothing hangs up the line if the program ends early.
termios SettingsAtOpen(const termios& original);

// EscapeCommFunction's SETDTR and CLRDTR; CLRDTR first drains what is queued.
void RaiseDtr(Port& port);
void DropDtr(Port& port);

// Whether a close now would be the final one: DTR dropped and not raised since.
bool FinalClose(const Port& port);

// The close's last word on the device: after a DTR drop, the rest of the hold; then the
// settings found at open, HUPCL cleared unless the close is the final one.
void GiveBackSettings(Port& port);

}   // namespace desktop
