// Simulated virtual time: actions and timers scheduled at given moments, and the modal
// loops that jump from one event to the next.
#include "platform/sim/scheduler.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sim/comm.h"
#include "platform/sim/sim.h"
#include "platform/windows.h"

namespace {

struct Timer {
    HWND window;
    UINT id;
    UINT period;
    int64_t time;   // of the next expiry
    uint64_t order;
};

struct Action {
    int64_t time;
    uint64_t order;
    std::function<void()> run;
};

struct SimScheduler {
    int64_t now = 0;
    int64_t limit = 24LL * 3600 * 1000;
    bool timedOut = false;
    uint64_t order = 0;
    int ticks = 0;
    std::vector<Timer> timers;
    std::vector<Action> actions;
    // Open modal loops, innermost last: a dialog's, a message box's, or a test's wait.
    struct Loop {
        HWND dialog;
        bool* ends;
    };
    std::vector<Loop> loops;
};

SimScheduler& SchedulerState() {
    static SimScheduler state;
    return state;
}

void EndLoopsFrom(size_t index) {
    auto& s = SchedulerState();
    for (size_t i = index; i < s.loops.size(); ++i)
        if (s.loops[i].ends != nullptr) *s.loops[i].ends = true;
}

// When the earliest of a list of events (actions or timers) is due, and which it is;
// events of the same time go in the order they were scheduled.
template <typename Event>
std::pair<int64_t, size_t> Earliest(const std::vector<Event>& events) {
    int64_t at = INT64_MAX;
    size_t index = 0;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.time < at || (e.time == at && e.order < events[index].order)) {
            at = e.time;
            index = i;
        }
    }
    return {at, index};
}

// Handles the next event in virtual time. Returns false when nothing is left to happen
// or the time limit has passed; the caller then ends its loop.
bool RunNextEvent() {
    auto& s = SchedulerState();
    int64_t commAt = sim::internal::CommNextEventMs();
    auto [actionAt, actionIndex] = Earliest(s.actions);
    auto [timerAt, timerIndex] = Earliest(s.timers);
    int64_t next = std::min({commAt, actionAt, timerAt});
    if (next == INT64_MAX || next > s.limit) {
        s.timedOut = true;
        return false;
    }
    s.now = std::max(s.now, next);
    if (commAt == next) {
        sim::internal::CommPump(s.now);
    } else if (actionAt == next) {
        auto run = std::move(s.actions[actionIndex].run);
        s.actions.erase(s.actions.begin() + static_cast<long>(actionIndex));
        run();
    } else {
        Timer& t = s.timers[timerIndex];
        t.time += t.period;
        t.order = ++s.order;
        HWND w = t.window;
        UINT id = t.id;
        if (id == 1) ++s.ticks;
        SendMessage(w, WM_TIMER, id, 0);
    }
    return true;
}

}   // namespace

namespace sim {

int64_t Now() { return SchedulerState().now; }
void At(int64_t timeMs, std::function<void()> action) {
    auto& s = SchedulerState();
    s.actions.push_back(Action{timeMs, ++s.order, std::move(action)});
}
void SetTimeLimit(int64_t timeMs) { SchedulerState().limit = timeMs; }
bool TimedOut() { return SchedulerState().timedOut; }
int TickCount() { return SchedulerState().ticks; }

void RunFor(int64_t ms) {
    auto& s = SchedulerState();
    auto done = std::make_shared<bool>(false);
    At(s.now + ms, [done] { *done = true; });
    internal::ModalLoop(nullptr, nullptr, done.get());
}

namespace internal {

void ModalLoop(HWND dialog, bool* ends, const bool* done) {
    auto& s = SchedulerState();
    s.loops.push_back(SimScheduler::Loop{dialog, ends});
    while (!*done) {
        if (!RunNextEvent()) {
            EndLoopsFrom(0);
            break;
        }
    }
    s.loops.pop_back();
}

void EndLoopsOf(HWND dialog) {
    auto& loops = SchedulerState().loops;
    for (size_t i = 0; i < loops.size(); ++i)
        if (loops[i].dialog == dialog) {
            EndLoopsFrom(i);
            break;
        }
}

bool StartTimer(HWND window, UINT id, UINT period) {
    auto& s = SchedulerState();
    for (Timer& t : s.timers) {
        if (t.window != window || t.id != id) continue;
        // Another period starts over from now with that period.
        if (t.period == period) return false;
        t.period = period;
        t.time = s.now + period;
        t.order = ++s.order;
        return true;
    }
    s.timers.push_back(Timer{window, id, period, s.now + period, ++s.order});
    return true;
}

bool StopTimer(HWND window, UINT id) {
    auto& t = SchedulerState().timers;
    auto it = std::find_if(t.begin(), t.end(),
                           [&](const Timer& x) { return x.window == window && x.id == id; });
    if (it == t.end()) return false;
    t.erase(it);
    return true;
}

void StopTimersOf(HWND window) {
    auto& t = SchedulerState().timers;
    t.erase(
        std::remove_if(t.begin(), t.end(), [window](const Timer& x) { return x.window == window; }),
        t.end());
}

void ResetScheduler() { SchedulerState() = SimScheduler{}; }

}   // namespace internal

}   // namespace sim
