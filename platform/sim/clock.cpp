#include "platform/clock.h"
#include "platform/sim/sim.h"
#include "platform/sim/sim_internal.h"

namespace {
int16_t& Today() {
    static int16_t day = 15;
    return day;
}
}   // namespace

namespace sim {
void SetToday(int16_t day) { Today() = day; }
namespace internal {
void ResetClock() { Today() = 15; }
}   // namespace internal
}   // namespace sim

int16_t TodayDayOfMonth() { return Today(); }
