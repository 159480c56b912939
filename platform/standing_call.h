// The call that stands, told to the user's other programs: from the connect text until
// the hang-up has ended, and so also while the port is let go to the follow-on programs,
// the device of the call is marked, so that a port search (velmora-probe, the session
// editor's list) writes nothing into it. Telling never fails the call: a mark that
// cannot be made is left out, and the call goes on as ever.
//
//   desktop    a mark in the user's runtime folder (platform/common/call_mark.h), written
//              by platform/desktop/standing_call.cpp
//   simulated  a record (sim::Rec::CallMark, platform/sim/standing_call.cpp)
#pragma once

#include "platform/types.h"

// The call stands on the device of the open port `id`; a later call replaces the mark.
void CallStandsOn(int16_t id);

// The hang-up has ended (the port's final close): the mark goes. Nothing without one.
void CallEnded();
