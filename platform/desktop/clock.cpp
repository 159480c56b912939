#include <time.h>

#include "platform/clock.h"

int16_t TodayDayOfMonth() {
    // The zone is looked up again on each call, so that a dialer left running across a
    // change of the system's time zone still counts the month's calls by the local date.
    tzset();
    time_t now = time(nullptr);
    tm local{};
    if (!localtime_r(&now, &local)) return 1;   // only for a clock beyond tm's years
    return static_cast<int16_t>(local.tm_mday);
}
