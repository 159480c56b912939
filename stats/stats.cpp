#include "stats/stats.h"

#include <cstring>

#include "platform/call_bus.h"
#include "platform/clock.h"
#include "platform/windows.h"
#include "ui/status_window.h"

StatsState Stats;

static void ShowInt(int id, int16_t value) {
    SetDlgItemInt(App.MainWindow, id, static_cast<UINT>(value), TRUE);
}

// The month rule, the one place it is made: a stored day greater than the start's day
// means a new month, whose figures start at 0, and the start's day is stored. It is made
// on the file under the caller's batch, once a run: at the start, or, when the start's
// step did not reach the file, at the close on the file as it is then (a stored day still
// greater than the start's starts the month on the file too; one that another copy has
// stored since is that copy's start of the month). 1 when it finds a new month.
static int16_t StepMonth() {
    if (!Stats.MonthStepOwed) return 0;
    int16_t last = GetSessionInt("Month", "Last", 1);
    int16_t newMonth = last > Stats.StartDay;
    if (newMonth) {
        PutSessionInt("Month", "Calls", 0);
        PutSessionElapsed("Month", Elapsed{});
    }
    PutSessionInt("Month", "Last", Stats.StartDay);
    return newMonth;
}

void LoadStatistics() {
    Stats.StartDay = TodayDayOfMonth();
    Stats.MonthStepOwed = 1;
    // The month check and its reset under one lock: of two copies started on the first
    // day of a month only the first sees the day go down, so the month starts once. The
    // batch's result says whether the step reached the file.
    SessionBatch batch;
    int16_t newMonth = StepMonth();
    Stats.MonthStepOwed = batch.Commit() ? 0 : 1;
    // The file still holds last month's figures when the step did not reach it.
    const int16_t lastMonthOnFile = newMonth && Stats.MonthStepOwed;

    char buffer[80];
    GetSessionString("Host", "Name", "", buffer, sizeof buffer);
    SetDlgItemText(App.MainWindow, IDC_NAME, buffer);
    char phone[80];
    GetSessionString("Host", "Phone", "", phone, sizeof phone);
    SetDlgItemText(App.MainWindow, IDC_PHONE, phone);
    // Whom the window shows it calls, on the bus too.
    OfferCallHost(buffer, phone);

    Stats.TotalCalls = GetSessionInt("Total", "Calls", 0);
    ShowInt(IDC_TOTALCALLS, Stats.TotalCalls);
    Stats.MonthCalls = GetSessionInt("Month", "Calls", 0);
    if (lastMonthOnFile) Stats.MonthCalls = 0;
    ShowInt(IDC_MONTHCALLS, Stats.MonthCalls);

    Stats.TotalTime = GetSessionElapsed("Total");
    FormatElapsed(Stats.TotalTime, buffer);
    SetDlgItemText(App.MainWindow, IDC_TOTALTIME, buffer);
    Stats.MonthTime = GetSessionElapsed("Month");
    if (lastMonthOnFile) Stats.MonthTime = Elapsed{};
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
    OfferCallSeconds(CallSeconds());
}

int32_t CallSeconds() {
    const Elapsed& t = Stats.CallTime;
    return int32_t{t.hours} * 3600 + int32_t{t.minutes} * 60 + t.seconds;
}

// The figures are added up on the file as it is now, not as it was at the load: another
// copy of the program on the same session file (two ports, one file) may have closed in
// between, and writing back what this copy loaded would undo that copy's calls and time.
// So the close re-reads the figures under its batch's lock and adds this run's call time
// and calls to them; with one copy the file still holds what was loaded and the sums are
// the same as ever. When another copy has started a new month since this one loaded, the
// file's month figures are that new month's, and this run's call and time count into it
// rather than bring last month's figures back.
void SaveStatistics() {
    StepMonth();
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
