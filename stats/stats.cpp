#include "stats/stats.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/windows.h"
#include "ui/status_window.h"

StatsState Stats;

static void ShowInt(int id, int16_t value) {
    SetDlgItemInt(App.MainWindow, id, static_cast<UINT>(value), TRUE);
}

// The month step: a stored day greater than today's means a new month, whose figures
// start at 0; today's day is stored on every start. 1 when a new month has begun.
static int16_t StartMonth(int16_t today) {
    int16_t last = GetSessionInt("Month", "Last", 1);
    int16_t newMonth = last > today;
    if (newMonth) {
        PutSessionInt("Month", "Calls", 0);
        PutSessionElapsed("Month", Elapsed{});
    }
    PutSessionInt("Month", "Last", today);
    return newMonth;
}

void LoadStatistics() {
    int16_t today = TodayDayOfMonth();
    // The month check and its reset under one lock: of two copies started on the first
    // day of a month only the first sees the day go down, so the month starts once.
    SessionBatch batch;
    int16_t newMonth = StartMonth(today);
    Stats.StartWritten = batch.Commit();
    Stats.StartDay = today;

    char buffer[80];
    GetSessionString("Host", "Name", "", buffer, sizeof buffer);
    SetDlgItemText(App.MainWindow, IDC_NAME, buffer);
    GetSessionString("Host", "Phone", "", buffer, sizeof buffer);
    SetDlgItemText(App.MainWindow, IDC_PHONE, buffer);

    Stats.TotalCalls = GetSessionInt("Total", "Calls", 0);
    ShowInt(IDC_TOTALCALLS, Stats.TotalCalls);
    Stats.MonthCalls = GetSessionInt("Month", "Calls", 0);
    // The file still holds last month's figures when the reset did not reach it.
    if (newMonth && !Stats.StartWritten) Stats.MonthCalls = 0;
    ShowInt(IDC_MONTHCALLS, Stats.MonthCalls);

    Stats.TotalTime = GetSessionElapsed("Total");
    FormatElapsed(Stats.TotalTime, buffer);
    SetDlgItemText(App.MainWindow, IDC_TOTALTIME, buffer);
    Stats.MonthTime = GetSessionElapsed("Month");
    if (newMonth && !Stats.StartWritten) Stats.MonthTime = Elapsed{};
    FormatElapsed(Stats.MonthTime, buffer);
    SetDlgItemText(App.MainWindow, IDC_MONTHTIME, buffer);

    Stats.CallTime = Elapsed{};
    Stats.TitlePrefixLen = static_cast<int16_t>(std::strlen(Stats.WindowTitle));
    SetWindowText(App.MainWindow, Stats.WindowTitle);
}

void StartCallClock() {
    SetTimer(App.MainWindow, TIMER_CLOCK, 1000, nullptr);
    Stats.TotalCalls++;
    Stats.MonthCalls++;
    Stats.CallsThisRun++;
}

void ClockTick() {
    Stats.CallTime = AddElapsed(Stats.CallTime, Elapsed{0, 0, 1});
    FormatElapsed(Stats.CallTime, Stats.WindowTitle + Stats.TitlePrefixLen);
    SetWindowText(App.MainWindow, Stats.WindowTitle);
}

// The figures are added up on the file as it is now, not as it was at the load: another
// copy of the program on the same session file (two ports, one file) may have closed in
// between, and writing back what this copy loaded would undo that copy's calls and time.
// So the close re-reads the figures under the batch's lock and adds this run's call time
// and calls to them; with one copy the file still holds what was loaded and the sums are
// the same as ever. The month rule stays with the load: when another copy has started a
// new month since this one loaded, the file's month figures are that new month's (reset
// once, by whichever copy saw the day go down first), and this run's call and time count
// into it rather than bring last month's figures back. A month step that the start could
// not write is made here first, on the file as it is now: a stored day still greater than
// the start's day starts the month on the file too, one that another copy has stored since
// is that copy's start of the month.
void SaveStatistics() {
    SessionBatch batch;
    if (!Stats.StartWritten) StartMonth(Stats.StartDay);
    Stats.TotalTime = AddElapsed(GetSessionElapsed("Total"), Stats.CallTime);
    Stats.MonthTime = AddElapsed(GetSessionElapsed("Month"), Stats.CallTime);
    Stats.TotalCalls =
        static_cast<int16_t>(GetSessionInt("Total", "Calls", 0) + Stats.CallsThisRun);
    Stats.MonthCalls =
        static_cast<int16_t>(GetSessionInt("Month", "Calls", 0) + Stats.CallsThisRun);
    PutSessionElapsed("Total", Stats.TotalTime);
    PutSessionElapsed("Month", Stats.MonthTime);
    PutSessionInt("Total", "Calls", Stats.TotalCalls);
    PutSessionInt("Month", "Calls", Stats.MonthCalls);
}

Elapsed AddElapsed(Elapsed a, Elapsed b) {
    Elapsed t;
    t.seconds = static_cast<int16_t>(a.seconds + b.seconds);
    if (t.seconds >= 60) {
        t.minutes = 1;
        t.seconds = static_cast<int16_t>(t.seconds % 60);
    }
    t.minutes = static_cast<int16_t>(t.minutes + a.minutes + b.minutes);
    if (t.minutes >= 60) {
        t.hours = 1;
        t.minutes = static_cast<int16_t>(t.minutes % 60);
    }
    t.hours = static_cast<int16_t>(t.hours + a.hours + b.hours);
    return t;
}

void FormatElapsed(Elapsed e, char* out) {
    wsprintf(out, 21, "%02i:%02i:%02i", e.hours, e.minutes, e.seconds);
}
