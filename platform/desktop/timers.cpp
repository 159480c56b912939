// Desktop build of the window services' timers (see platform/windows.h for the rules).
#include "platform/desktop/timers.h"

#include <QTimer>

#include <algorithm>
#include <map>
#include <utility>

#include "platform/desktop/window_object.h"
#include "platform/windows.h"

using namespace desktop;

namespace {

struct TimerEntry {
    QTimer* timer;   // a child of the dialog's widget
    uint64_t serial;
    bool pending;
};

std::map<std::pair<WindowObject*, UINT>, TimerEntry> g_timers;
uint64_t g_timerSerial = 0;

void DeliverTimer(WindowObject* window, UINT id, uint64_t serial) {
    auto it = g_timers.find({window, id});
    if (it == g_timers.end() || it->second.serial != serial) return;
    it->second.pending = false;
    Deliver(window, WM_TIMER, id, 0);
}

// Qt never re-delivers a timer while its own handler is still running, and a handler that
// opens a modal wait runs for as long as the wait. So an expiry only posts the WM_TIMER,
// which is delivered from the event queue, where nesting is allowed. At most one expiry
// of a timer is waiting at a time, as the platform's WM_TIMER is never queued twice.
void OnExpiry(WindowObject* window, UINT id, uint64_t serial) {
    auto it = g_timers.find({window, id});
    if (it == g_timers.end() || it->second.serial != serial || it->second.pending) return;
    it->second.pending = true;
    QMetaObject::invokeMethod(
        window->widget, [window, id, serial] { DeliverTimer(window, id, serial); },
        Qt::QueuedConnection);
}

}   // namespace

void desktop::KillTimersOf(WindowObject* window) {
    for (auto it = g_timers.begin(); it != g_timers.end();) {
        if (it->first.first == window) {
            delete it->second.timer;
            it = g_timers.erase(it);
        } else {
            ++it;
        }
    }
}

UINT SetTimer(HWND window, UINT id, UINT milliseconds, void*) {
    if (!IsDialog(window)) return 0;
    const int period = std::max<int>(milliseconds, 1);
    auto it = g_timers.find({window, id});
    if (it != g_timers.end()) {
        // Same period: untouched, so a re-armed tick keeps its phase.
        if (it->second.timer->interval() != period) it->second.timer->start(period);
        return id != 0 ? id : 1;
    }
    auto* timer = new QTimer(window->widget);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(period);
    const uint64_t serial = ++g_timerSerial;
    QObject::connect(timer, &QTimer::timeout, timer,
                     [window, id, serial] { OnExpiry(window, id, serial); });
    g_timers.emplace(std::make_pair(window, id), TimerEntry{timer, serial, false});
    timer->start();
    return id != 0 ? id : 1;
}

BOOL KillTimer(HWND window, UINT id) {
    auto it = g_timers.find({window, id});
    if (it == g_timers.end()) return FALSE;
    // Safe even from the timer's own WM_TIMER: that is delivered from the dialog's event
    // queue, never from inside the QTimer.
    delete it->second.timer;
    g_timers.erase(it);
    return TRUE;
}
