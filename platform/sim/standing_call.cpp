// The simulated standing call: a record of the mark made on an open port
// (sim::Rec::CallMark, "stands" with the port) and of its end ("ended"), which follows
// only a mark.
#include "platform/standing_call.h"

#include "platform/sim/comm.h"
#include "platform/sim/records.h"

namespace {

bool Marked() {
    bool marked = false;
    for (const sim::Record& r : sim::Records())
        if (r.kind == sim::Rec::CallMark) marked = r.text == "stands";
    return marked;
}

}   // namespace

void CallStandsOn(int16_t id) {
    if (sim::internal::CommIsOpen(id)) sim::internal::Note(sim::Rec::CallMark, id, "stands");
}

void CallEnded() {
    if (Marked()) sim::internal::Note(sim::Rec::CallMark, 0, "ended");
}
