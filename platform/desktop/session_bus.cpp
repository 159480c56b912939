/*
 * Finds the user's session bus, builds the notification service's messages and starts the threads
 * that talk to it. The message helpers only build or read QDBusMessage values; connecting, sending
 * and waiting are the caller's work. The GetCapabilities reply has to be read before a
 * notification is built, since it decides whether the body is escaped.
 */
#include "platform/desktop/session_bus.h"

#include <pthread.h>
#include <sys/stat.h>

#include <QVariant>
#include <QVariantMap>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>

#include "platform/notify.h"

namespace desktop {

const QString NOTIFICATIONS_SERVICE = QStringLiteral("org.freedesktop.Notifications");
const QString NOTIFICATIONS_OBJECT = QStringLiteral("/org/freedesktop/Notifications");

namespace {

// The type matters: an unsigned char goes out as a D-Bus byte, which the urgency hint has to be,
// while an int would go out as INT32.
constexpr unsigned char URGENCY_NORMAL = 1;

}   // namespace

QString SessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && address[0] != '\0') return QString::fromUtf8(address);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') return {};
    // With XDG_RUNTIME_DIR=/run/user/1000 the result is unix:path=/run/user/1000/bus. A missing
    // path, or one that is no socket, counts as no bus.
    const std::string socket = std::string(runtime) + "/bus";
    struct stat st {};
    if (::stat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return {};
    return QStringLiteral("unix:path=") + QString::fromStdString(socket);
}

QDBusMessage NotificationsCall(const QString& method) {
    return QDBusMessage::createMethodCall(NOTIFICATIONS_SERVICE, NOTIFICATIONS_OBJECT,
                                          NOTIFICATIONS_SERVICE, method);
}

bool HasCapability(const QDBusMessage& capabilities, const QString& name) {
    // An error reply, a timeout's included, counts as lacking the capability, as does a reply
    // without arguments.
    return capabilities.type() == QDBusMessage::ReplyMessage &&
           !capabilities.arguments().isEmpty() &&
           capabilities.arguments().first().toStringList().contains(name);
}

QDBusMessage NotifyMessage(const QString& summary, const QString& body, bool markup,
                           const QStringList& actions) {
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("velmora-dialer"));
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(URGENCY_NORMAL));
    QDBusMessage notify = NotificationsCall(QStringLiteral("Notify"));
    // A service that reads markup in the body would take a "<" in a path or a host's text
    // as the start of a tag.
    notify << QString::fromLatin1(NOTIFY_APP_NAME) << 0u << QString::fromLatin1(NOTIFY_APP_ICON)
           << summary << (markup ? body.toHtmlEscaped() : body) << actions << hints << -1;
    return notify;
}

void StartBusThread(std::function<void()> work) {
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so everything is blocked before the thread
    // exists and the old mask is put back after. Blocking inside work instead would leave a moment
    // in which the thread could take a signal.
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread(std::move(work)).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

}   // namespace desktop
