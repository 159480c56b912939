// Call statistics and the call clock. The session file keeps the number of connected
// calls and their time, this month and in all; they are loaded and shown when the status
// window opens and written back when it closes, where this run's calls and time are added
// to what the file holds by then, so that copies of the program sharing one file lose
// nothing of each other's. A new month is seen only by the day of the month going down
// from one start to the next. From the connection on, a one-second timer counts the
// call's time into the window title.
#pragma once

#include "platform/types.h"
#include "session/session.h"

struct StatsState {
    Elapsed TotalTime;
    Elapsed MonthTime;
    Elapsed CallTime;
    int16_t TotalCalls = 0;
    int16_t MonthCalls = 0;
    // Calls connected in this run: what the close adds to the file's counts.
    int16_t CallsThisRun = 0;
    char WindowTitle[40] = "Velmora Dialer ";
    int16_t TitlePrefixLen = 0;
};
extern StatsState Stats;

void LoadStatistics();
void StartCallClock();
void ClockTick();
void SaveStatistics();
Elapsed AddElapsed(Elapsed a, Elapsed b);
// out must hold 21 bytes: the longest text, three 16-bit values with signs, has 20.
void FormatElapsed(Elapsed e, char* out);
