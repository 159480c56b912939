// Today's date, of which the program uses only the day of the month (1 to 31).
//
//   desktop    the local calendar date (platform/desktop/clock.cpp)
//   simulated  a day the test sets (platform/sim/clock.cpp)
#pragma once

#include "platform/types.h"

int16_t TodayDayOfMonth();
