// Notifications through the freedesktop notification service on the session bus. The
// caller's thread only queues: a courier thread of our own connects to the bus, asks the
// service what it can show and sends the notification, so that a bus that is slow to
// answer (or a service that the bus must first start) never holds up the window. Each
// notification gets a connection of its own, made when it is sent: notifications are
// few, and a bus that appears or goes away during a run is simply taken as it is then.
// Without DBUS_SESSION_BUS_ADDRESS or the bus at $XDG_RUNTIME_DIR/bus there is no session
// bus; none is started for us (no autolaunch), since nobody would see what it showed.
#include "platform/notify.h"

#include <QDBusConnection>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "platform/desktop/session_bus.h"
#include "platform/desktop/window_object.h"

namespace {

constexpr int CALL_TIMEOUT_MS = 5000;

struct Letter {
    QString address;
    QString summary;
    QString body;
};

struct Courier {
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Letter> queue;
    bool busy = false;
    bool started = false;
};

// Never destroyed: the courier thread may still be on its way when the process ends.
Courier& TheCourier() {
    static Courier* courier = new Courier;
    return *courier;
}

void Deliver(const Letter& letter) {
    static unsigned serial = 0;
    const QString name = QStringLiteral("velmora-notify-%1").arg(++serial);
    {
        QDBusConnection bus = QDBusConnection::connectToBus(letter.address, name);
        if (bus.isConnected()) {
            const QDBusMessage caps =
                bus.call(desktop::NotificationsCall(QStringLiteral("GetCapabilities")),
                         QDBus::Block, CALL_TIMEOUT_MS);
            const bool markup = desktop::HasCapability(caps, QStringLiteral("body-markup"));
            bus.call(desktop::NotifyMessage(letter.summary, letter.body, markup, {}), QDBus::Block,
                     CALL_TIMEOUT_MS);
        }
    }
    QDBusConnection::disconnectFromBus(name);
}

void CourierLoop() {
    Courier& c = TheCourier();
    std::unique_lock hold(c.lock);
    for (;;) {
        c.changed.wait(hold, [&] { return !c.queue.empty(); });
        Letter letter = std::move(c.queue.front());
        c.queue.pop_front();
        c.busy = true;
        hold.unlock();
        Deliver(letter);
        hold.lock();
        c.busy = false;
        c.changed.notify_all();
    }
}

}   // namespace

void NotifyUser(const char* summary, const char* body) {
    QString address = desktop::SessionBusAddress();
    if (address.isEmpty()) return;
    Courier& c = TheCourier();
    std::lock_guard hold(c.lock);
    c.queue.push_back(
        Letter{std::move(address), desktop::FromProgram(summary), desktop::FromProgram(body)});
    if (!c.started) {
        c.started = true;
        desktop::StartBusThread(CourierLoop);
    }
    c.changed.notify_all();
}

void FinishNotifications(int ms) {
    Courier& c = TheCourier();
    std::unique_lock hold(c.lock);
    c.changed.wait_for(hold, std::chrono::milliseconds(ms),
                       [&] { return c.queue.empty() && !c.busy; });
}
