// Simulated date: a day of the month that the test sets.
#include "platform/clock.h"
#include "platform/sim/clock.h"
#include "platform/sim/sim.h"

namespace {
struct SimClock {
    int16_t today = 15;
};
SimClock& ClockState() {
    static SimClock state;
    return state;
}
}   // namespace

namespace sim {
void SetToday(int16_t day) { ClockState().today = day; }
namespace internal {
void ResetClock() { ClockState() = SimClock{}; }
}   // namespace internal
}   // namespace sim

int16_t TodayDayOfMonth() { return ClockState().today; }
