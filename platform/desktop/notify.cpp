// Notifications through the freedesktop notification service on the session bus. The
// caller's thread only queues: a courier thread of our own connects to the bus, asks the
// service what it can show and sends the notification, so that a bus that is slow to
// answer (or a service that the bus must first start) never holds up the window. Each
// notification gets a connection of its own, made when it is sent: notifications are
// few, and a bus that appears or goes away during a run is simply taken as it is then.
// Without DBUS_SESSION_BUS_ADDRESS or the bus at $XDG_RUNTIME_DIR/bus there is no session
// bus; none is started for us (no autolaunch), since nobody would see what it showed.
#include "platform/notify.h"

#include <pthread.h>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/desktop/window_object.h"

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString OBJECT = QStringLiteral("/org/freedesktop/Notifications");
constexpr int CALL_TIMEOUT_MS = 5000;
constexpr unsigned char URGENCY_NORMAL = 1;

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

QString SessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') return QString::fromUtf8(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    return QStringLiteral("unix:path=") + QString::fromStdString(socket);
}

QDBusMessage Call(const QString& method) {
    return QDBusMessage::createMethodCall(SERVICE, OBJECT, SERVICE, method);
}

void Deliver(const Letter& letter) {
    static unsigned serial = 0;
    const QString name = QStringLiteral("velmora-notify-%1").arg(++serial);
    {
        QDBusConnection bus = QDBusConnection::connectToBus(letter.address, name);
        if (bus.isConnected()) {
            // A service that reads markup in the body would take a "<" in a path or a
            // host's text as the start of a tag.
            const QDBusMessage caps =
                bus.call(Call(QStringLiteral("GetCapabilities")), QDBus::Block, CALL_TIMEOUT_MS);
            const bool markup =
                caps.type() == QDBusMessage::ReplyMessage && !caps.arguments().isEmpty() &&
                caps.arguments().first().toStringList().contains(QStringLiteral("body-markup"));
            QVariantMap hints;
            hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("velmora-dialer"));
            hints.insert(QStringLiteral("urgency"), QVariant::fromValue(URGENCY_NORMAL));
            QDBusMessage notify = Call(QStringLiteral("Notify"));
            notify << QString::fromLatin1(NOTIFY_APP_NAME) << 0u
                   << QString::fromLatin1(NOTIFY_APP_ICON) << letter.summary
                   << (markup ? letter.body.toHtmlEscaped() : letter.body) << QStringList() << hints
                   << -1;
            bus.call(notify, QDBus::Block, CALL_TIMEOUT_MS);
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
    QString address = SessionBusAddress();
    if (address.isEmpty()) return;
    Courier& c = TheCourier();
    std::lock_guard hold(c.lock);
    c.queue.push_back(
        Letter{std::move(address), desktop::FromProgram(summary), desktop::FromProgram(body)});
    if (!c.started) {
        c.started = true;
        // The close signals are the window's thread's to take (platform/desktop/
        // close_signals.cpp); the courier is born with them blocked.
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        std::thread(CourierLoop).detach();
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    c.changed.notify_all();
}

void FinishNotifications(int ms) {
    Courier& c = TheCourier();
    std::unique_lock hold(c.lock);
    c.changed.wait_for(hold, std::chrono::milliseconds(ms),
                       [&] { return c.queue.empty() && !c.busy; });
}
