// Call statistics and the call clock. The session file keeps the number of connected
// calls and their time, this month and in all; they are loaded and shown when the status
// window opens and written back when it closes, where this run's calls and time are added
// to what the file holds by then, so that copies of the program sharing one file lose
// nothing of each other's. A new month is seen only by the day of the month going down
// from one start to the next, and the rule holds in memory whatever the file did: when
// the start's month step cannot reach the file (a lock held too long, a full disk), the
// figures shown start the new month all the same, and the close makes the step again on
// the file as it is then, in the same rewrite as the figures, so that the file is right
// as soon as one write succeeds. From the connection on, a one-second timer counts the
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
    // The day of the start, and whether the month step is still to reach the file.
    int16_t StartDay = 0;
    int16_t MonthStepOwed = 0;
    char WindowTitle[40] = "Velmora Dialer ";
    int16_t TitlePrefixLen = 0;
};
extern StatsState Stats;

void LoadStatistics();
void StartCallClock();
void ClockTick();
// Inside the close's batch, which writes the figures with the window's position as one
// rewrite.
void SaveStatistics();
Elapsed AddElapsed(Elapsed a, Elapsed b);
// The call's time so far in seconds, as the bus offers it.
int32_t CallSeconds();
// out must hold 21 bytes: the longest text, three 16-bit values with signs, has 20.
void FormatElapsed(Elapsed e, char* out);
