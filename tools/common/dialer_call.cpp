/*
 * Mirrors the properties of one dialer's D-Bus object in state_ and sends it commands, all through
 * asynchronous calls. A full read (GetAll) and the PropertiesChanged signal both end in Take,
 * which merges the values and emits Changed. The bus's NameOwnerChanged drives the rest: when the
 * dialer's name appears everything is read again, and when it goes known_ is cleared and Gone is
 * emitted. Commands leave state_ alone and report only errors.
 */
#include "tools/common/dialer_call.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString CALL_OBJECT = QStringLiteral("/org/velmora/dialer");
const QString CALL_INTERFACE = QStringLiteral("org.velmora.dialer.Call");
const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");
const QString BUS = QStringLiteral("org.freedesktop.DBus");
// A call that gets no answer in this time finishes with an error: a command then emits Refused,
// while a read changes nothing.
constexpr int CALL_TIMEOUT_MS = 5000;

}   // namespace

// The "p" is needed because a part of a D-Bus name may not begin with a digit. Process 1234 gives
// org.velmora.dialer.p1234.
QString DialerCall::ServiceName(qint64 pid) {
    return QStringLiteral("org.velmora.dialer.p%1").arg(pid);
}

DialerCall::DialerCall(const QDBusConnection& bus, qint64 pid, QObject* parent)
    : QObject(parent), bus_(bus), service_(ServiceName(pid)) {
    // Subscribed before the first read, so that no change between the two is missed.
    bus_.connect(service_, CALL_OBJECT, PROPERTIES, QStringLiteral("PropertiesChanged"), this,
                 SLOT(PropertiesChanged(QString, QVariantMap, QStringList)));
    // This signal comes for every name on the bus, so OwnerChanged has to pick out service_
    // itself.
    bus_.connect(BUS, QStringLiteral("/org/freedesktop/DBus"), BUS,
                 QStringLiteral("NameOwnerChanged"), this,
                 SLOT(OwnerChanged(QString, QString, QString)));
    // Returns before the reply is in, so a client can still connect to Changed after constructing
    // the object.
    ReadAll();
}

void DialerCall::ReadAll() {
    QDBusMessage ask =
        QDBusMessage::createMethodCall(service_, CALL_OBJECT, PROPERTIES, QStringLiteral("GetAll"));
    ask << CALL_INTERFACE;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QVariantMap> reply = *w;
        if (!reply.isValid()) return;   // not there yet: its name's arrival reads again
        // Set before Take, so that a slot called by Changed already finds Known() true.
        known_ = true;
        Take(reply.value());
    });
}

// Fields whose key is absent from values keep what they had, which lets a partial change and a
// full read share this code. Changed is emitted once, after the whole map is in.
void DialerCall::Take(const QVariantMap& values) {
    for (auto it = values.begin(); it != values.end(); ++it) {
        const QVariant& v = it.value();
        const QString& key = it.key();
        if (key == QLatin1String("Host"))
            state_.host = v.toString();
        else if (key == QLatin1String("Number"))
            state_.number = v.toString();
        else if (key == QLatin1String("Session"))
            state_.session = v.toString();
        else if (key == QLatin1String("State"))
            state_.state = v.toString();
        else if (key == QLatin1String("Step"))
            state_.step = v.toInt();
        else if (key == QLatin1String("RetriesLeft"))
            state_.retriesLeft = v.toInt();
        else if (key == QLatin1String("CallSeconds"))
            state_.callSeconds = v.toUInt();
        else if (key == QLatin1String("LastWords"))
            state_.lastWords = v.toString();
        else if (key == QLatin1String("ProgramFailures"))
            state_.programFailures = v.toStringList();
    }
    emit Changed(state_);
}

void DialerCall::PropertiesChanged(const QString& interface, const QVariantMap& changed,
                                   const QStringList&) {
    if (interface != CALL_INTERFACE) return;
    known_ = true;
    Take(changed);
}

void DialerCall::OwnerChanged(const QString& name, const QString&, const QString& after) {
    if (name != service_) return;
    // An empty new owner means that the name has left the bus. state_ is not cleared, so Current()
    // still gives the last state after Gone.
    if (after.isEmpty()) {
        known_ = false;
        emit Gone();
    } else {
        ReadAll();
    }
}

void DialerCall::Show() { Command("Show"); }

void DialerCall::Quit() { Command("Quit"); }

void DialerCall::Command(const char* method) {
    QDBusMessage call = QDBusMessage::createMethodCall(service_, CALL_OBJECT, CALL_INTERFACE,
                                                       QLatin1String(method));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) emit Refused(w->error().name(), w->error().message());
    });
}
