// The user's own session bus, as the notifications and the call's offer both find it, and
// the freedesktop notification service's calls that both make. No bus is ever started
// for us (no autolaunch): without one, there is nobody to show anything to.
#pragma once

#include <QDBusMessage>
#include <QString>
#include <QStringList>

#include <functional>

namespace desktop {

// The bus of DBUS_SESSION_BUS_ADDRESS, or the socket at $XDG_RUNTIME_DIR/bus; "" for none.
QString SessionBusAddress();

// The notification service's name, which is also its interface's, and its object.
extern const QString NOTIFICATIONS_SERVICE;
extern const QString NOTIFICATIONS_OBJECT;
// A call of org.freedesktop.Notifications ("GetCapabilities", "Notify", ...).
QDBusMessage NotificationsCall(const QString& method);
// Whether a GetCapabilities reply names the capability ("body-markup", "actions").
bool HasCapability(const QDBusMessage& capabilities, const QString& name);
// A Notify call under the program's name and icon: the body escaped where the service
// reads markup in it, and the actions (key, label, key, label, ...) given.
QDBusMessage NotifyMessage(const QString& summary, const QString& body, bool markup,
                           const QStringList& actions);

// A detached thread for a talk with the bus, born with every signal blocked: the close
// signals are the window's thread's to take (platform/desktop/close_signals.cpp).
void StartBusThread(std::function<void()> work);

}   // namespace desktop
