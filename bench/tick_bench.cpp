// How well the desktop timer keeps the sequencer's half-second tick: a 500 ms SetTimer
// runs for 120 ticks (one minute) on Qt's offscreen platform, and each WM_TIMER is
// stamped with the monotonic clock. Prints the mean period against real elapsed time as
// a ratio to the nominal period, and the largest drift of a tick from start + k * 500 ms.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/windows.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TICKS = 120;
constexpr UINT PERIOD_MS = 500;

const DialogTemplate WINDOW = {
    "#1", WS_POPUP | WS_CAPTION | DS_SETFONT, "tick", "Arial", 7, 0, 0, 60, 20, nullptr, 0};
const DialogTemplate* const DIALOGS[] = {&WINDOW};
const ModuleResources MODULE = {DIALOGS, 1, nullptr, 0};

Clock::time_point g_start;
std::vector<Clock::time_point> g_ticks;

BOOL TickProc(HWND window, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        g_start = Clock::now();
        SetTimer(window, 1, PERIOD_MS, nullptr);
        return TRUE;
    }
    if (message == WM_TIMER) {
        g_ticks.push_back(Clock::now());
        if (g_ticks.size() == TICKS) {
            KillTimer(window, 1);
            EndDialog(window, 0);
        }
    }
    return FALSE;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}   // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    g_ticks.reserve(TICKS);
    std::printf("%d ticks of %u ms, about %d s...\n", TICKS, PERIOD_MS, TICKS * PERIOD_MS / 1000);
    std::fflush(stdout);
    DialogBox(&MODULE, "#1", nullptr, TickProc);
    if (g_ticks.size() != TICKS) {
        std::printf("only %zu ticks arrived\n", g_ticks.size());
        return 1;
    }

    double maxDrift = 0;
    double minGap = 1e9;
    double maxGap = 0;
    for (int k = 0; k < TICKS; ++k) {
        const double due = (k + 1) * double(PERIOD_MS);
        maxDrift = std::max(maxDrift, std::abs(Ms(g_ticks[k] - g_start) - due));
        const double gap = Ms(g_ticks[k] - (k == 0 ? g_start : g_ticks[k - 1]));
        minGap = std::min(minGap, gap);
        maxGap = std::max(maxGap, gap);
    }
    const double mean = Ms(g_ticks.back() - g_start) / TICKS;
    std::printf("mean period     %.3f ms\n", mean);
    std::printf("ratio to %u ms  %.6f\n", PERIOD_MS, mean / PERIOD_MS);
    std::printf("max drift       %.3f ms (tick k against start + k * %u ms)\n", maxDrift,
                PERIOD_MS);
    std::printf("gaps            %.3f .. %.3f ms\n", minGap, maxGap);
    return 0;
}
