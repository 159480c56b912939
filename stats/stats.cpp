#include "stats/stats.h"

#include <cstring>

#include "platform/clock.h"
#include "platform/windows.h"
#include "session/status_window.h"

StatsState Stats;

static void ShowInt(int id, int16_t value) {
    SetDlgItemInt(App.MainWindow, id, static_cast<UINT>(value), TRUE);
}

void LoadStatistics() {
    int16_t today = TodayDayOfMonth();
    int16_t last = GetSessionInt("Month", "Last", 1);
    if (last > today) {
        PutSessionInt("Month", "Calls", Stats.MonthCalls);
        PutSessionElapsed("Month", Elapsed{});
    }
    PutSessionInt("Month", "Last", today);

    char buffer[80];
    GetSessionString("Host", "Name", "", buffer, sizeof buffer);
    SetDlgItemText(App.MainWindow, IDC_NAME, buffer);
    GetSessionString("Host", "Phone", "", buffer, sizeof buffer);
    SetDlgItemText(App.MainWindow, IDC_PHONE, buffer);

    Stats.TotalCalls = GetSessionInt("Total", "Calls", 0);
    ShowInt(IDC_TOTALCALLS, Stats.TotalCalls);
    Stats.MonthCalls = GetSessionInt("Month", "Calls", 0);
    ShowInt(IDC_MONTHCALLS, Stats.MonthCalls);

    Stats.TotalTime = GetSessionElapsed("Total");
    FormatElapsed(Stats.TotalTime, buffer);
    SetDlgItemText(App.MainWindow, IDC_TOTALTIME, buffer);
    Stats.MonthTime = GetSessionElapsed("Month");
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
}

void ClockTick() {
    Stats.CallTime = AddElapsed(Stats.CallTime, Elapsed{0, 0, 1});
    FormatElapsed(Stats.CallTime, Stats.WindowTitle + Stats.TitlePrefixLen);
    SetWindowText(App.MainWindow, Stats.WindowTitle);
}

void SaveStatistics() {
    Stats.TotalTime = AddElapsed(Stats.TotalTime, Stats.CallTime);
    Stats.MonthTime = AddElapsed(Stats.MonthTime, Stats.CallTime);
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
