// The call offered on the user's session bus (platform/call_bus.h). The connection is
// made on a thread of its own, as the notifications' is (a bus slow to answer never
// holds up the window); once made, the object is exported and its name asked for from
// the window's thread, where every method call, signal and reply is then handled without
// waiting: the sender's user, the name and the notification are asked for asynchronously.
//
// Why a name per process (org.velmora.dialer.p<PID>) rather than one name with an object
// per dialer: a well-known name has one owner, so one shared name would belong to
// whichever dialer started first and vanish with it, and the others' objects would be
// found only through it. A name of each dialer's own comes and goes with its process
// (NameOwnerChanged), which is how a client learns that a dialer has started or ended,
// and a client lists them by the prefix (ListNames), as MPRIS players are found.
//
// The session bus is the user's own: dbus-daemon takes connections only from the user
// who started it, unless its configuration says otherwise. Whatever a bus is configured
// to allow, a command is carried out only for a sender that the bus says runs as our
// user (GetConnectionUnixUser).
#include "platform/call_bus.h"

#include <unistd.h>

#include <QApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QWidget>

#include <mutex>

#include "platform/desktop/call_bus.h"
#include "platform/desktop/session_bus.h"
#include "platform/desktop/window_object.h"
#include "platform/notify.h"

namespace desktop {
namespace {

const QString BUS_SERVICE = QStringLiteral("org.freedesktop.DBus");
const QString BUS_OBJECT = QStringLiteral("/org/freedesktop/DBus");
const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");
const QString ERROR_BUSY = QStringLiteral("org.velmora.dialer.Error.Busy");
const QString ERROR_ENDED = QStringLiteral("org.velmora.dialer.Error.Ended");
const QString ERROR_DENIED = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
constexpr int ASK_TIMEOUT_MS = 5000;
constexpr uint NAME_DO_NOT_QUEUE = 4;
// Actions of the hand-over's notification: the body's own ("default") shows too.
const QString ACTION_SHOW = QStringLiteral("show");
const QString ACTION_HANG_UP = QStringLiteral("hang-up");
const QString ACTION_DEFAULT = QStringLiteral("default");

// The offer's one object, made and used on the window's thread. The connection thread
// posts to it under the lock, so that it never posts to an application that has ended.
struct Offer {
    std::mutex lock;
    bool finished = false;
};
Offer& TheOffer() {
    static Offer* offer = new Offer;   // the connection thread may outlive main
    return *offer;
}
QPointer<CallObject>& Object() {
    static QPointer<CallObject> object;
    return object;
}

QDBusMessage BusCall(const QString& method) {
    return QDBusMessage::createMethodCall(BUS_SERVICE, BUS_OBJECT, BUS_SERVICE, method);
}

// Brings a minimised window back. A Wayland client cannot undo its minimising (the
// protocol has no such request), and is not told whether the user has: there the window
// is mapped afresh, which every compositor shows; not while it waits for its prompt,
// which would go with it.
void Restore(QWidget* w) {
    const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (wayland && w->isVisible() && w->isEnabled()) w->hide();
    if (w->isMinimized() || !w->isVisible()) w->showNormal();
    w->raise();
    w->activateWindow();
}

}   // namespace

QString CallServiceName() {
    return QStringLiteral("org.velmora.dialer.p%1").arg(static_cast<qint64>(getpid()));
}

CallObject::CallObject(HWND window, UINT quitCommand, QObject* parent)
    : QObject(parent), window_(window), quitCommand_(quitCommand) {}

uint CallObject::Pid() const { return static_cast<uint>(getpid()); }

void CallObject::Set(const QString& name, const QVariant& value) {
    if (values_.contains(name) && values_.value(name) == value) return;
    values_.insert(name, value);
    if (!bus_) return;
    QDBusMessage changed = QDBusMessage::createSignal(QLatin1String(CALL_OBJECT), PROPERTIES,
                                                      QStringLiteral("PropertiesChanged"));
    QVariantMap map;
    map.insert(name, value);
    changed << QLatin1String(CALL_INTERFACE) << map << QStringList();
    bus_->send(changed);
}

void CallObject::Attach(const QDBusConnection& bus) {
    bus_ = bus;
    bus_->registerObject(QLatin1String(CALL_OBJECT), this,
                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
    bus_->connect(NOTIFICATIONS_SERVICE, NOTIFICATIONS_OBJECT, NOTIFICATIONS_SERVICE,
                  QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
    QDBusMessage ask = BusCall(QStringLiteral("RequestName"));
    ask << CallServiceName() << NAME_DO_NOT_QUEUE;
    bus_->asyncCall(ask, ASK_TIMEOUT_MS);
    if (noticeWaits_) SendNotice();
}

void CallObject::TellCallStands(const QString& body) {
    notice_ = body;
    noticeWaits_ = true;
    if (bus_) SendNotice();
}

void CallObject::SendNotice() {
    noticeWaits_ = false;
    QDBusPendingCall caps =
        bus_->asyncCall(NotificationsCall(QStringLiteral("GetCapabilities")), ASK_TIMEOUT_MS);
    auto* watcher = new QDBusPendingCallWatcher(caps, this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusMessage reply = w->reply();
        QStringList actions;
        if (HasCapability(reply, QStringLiteral("actions")))
            actions << ACTION_DEFAULT << QStringLiteral("Show") << ACTION_SHOW
                    << QStringLiteral("Show") << ACTION_HANG_UP << QStringLiteral("Hang up");
        const bool markup = HasCapability(reply, QStringLiteral("body-markup"));
        QDBusPendingCall sent = bus_->asyncCall(
            NotifyMessage(QString::fromLatin1(NOTIFY_APP_NAME), notice_, markup, actions),
            ASK_TIMEOUT_MS);
        auto* told = new QDBusPendingCallWatcher(sent, this);
        connect(told, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* t) {
            t->deleteLater();
            QDBusPendingReply<uint> id = *t;
            if (id.isValid()) noticeId_ = id.value();
        });
    });
}

void CallObject::Finish(int ms) {
    if (!bus_) return;
    // Replies and signals leave one connection in order: once this is answered, all
    // that was sent before it has gone.
    bus_->call(BusCall(QStringLiteral("GetId")), QDBus::Block, ms);
}

std::optional<CallObject::Refusal> CallObject::Refused(Command command) const {
    QWidget* w = TopLevelOf(window_);
    if (!IsDialog(window_) || window_->ended || w == nullptr)
        return Refusal{ERROR_ENDED, QStringLiteral("the call's window has closed")};
    if (command == Command::Quit && !w->isEnabled())
        return Refusal{ERROR_BUSY,
                       QStringLiteral("the dialer waits for an answer in its prompt; answer it, "
                                      "then Quit")};
    return std::nullopt;
}

void CallObject::Carry(Command command) {
    if (Refused(command)) return;
    if (command == Command::Show)
        Restore(TopLevelOf(window_));
    else
        Deliver(window_, WM_COMMAND, quitCommand_, 0);
}

void CallObject::Show() { Checked(Command::Show); }

void CallObject::Quit() { Checked(Command::Quit); }

void CallObject::Checked(Command command) {
    if (!calledFromDBus()) {
        Carry(command);
        return;
    }
    setDelayedReply(true);
    CheckSender(message().service(), command, message());
}

void CallObject::ActionInvoked(uint id, const QString& key) {
    if (id == 0 || id != noticeId_) return;
    if (key == ACTION_SHOW || key == ACTION_DEFAULT)
        CheckSender(message().service(), Command::Show, {});
    else if (key == ACTION_HANG_UP)
        CheckSender(message().service(), Command::Quit, {});
}

// call: the method call to answer; none for a notification's action.
void CallObject::CheckSender(const QString& sender, Command command, const QDBusMessage& call) {
    QDBusMessage ask = BusCall(QStringLiteral("GetConnectionUnixUser"));
    ask << sender;
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(ask, ASK_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, command, call](QDBusPendingCallWatcher* w) {
                w->deleteLater();
                QDBusPendingReply<uint> uid = *w;
                const bool ours = uid.isValid() && uid.value() == static_cast<uint>(getuid());
                const bool answer = call.type() == QDBusMessage::MethodCallMessage;
                if (!ours) {
                    if (answer)
                        bus_->send(call.createErrorReply(
                            ERROR_DENIED, QStringLiteral("only the dialer's own user may")));
                    return;
                }
                // Answered before it is carried out: Quit during the close's wait for the
                // session file opens a box, whose wait is the user's, not the caller's.
                const std::optional<Refusal> refused = Refused(command);
                if (answer)
                    bus_->send(refused ? call.createErrorReply(refused->name, refused->text)
                                       : call.createReply());
                if (!refused) Carry(command);
            });
}

}   // namespace desktop

using desktop::CallObject;
using desktop::Object;
using desktop::TheOffer;

void OfferCall(HWND window, UINT quitCommand, const char* sessionPath) {
    if (qApp == nullptr || Object()) return;
    const QString address = desktop::SessionBusAddress();
    auto* object = new CallObject(window, quitCommand, qApp);
    Object() = object;
    object->Set(QStringLiteral("Session"), desktop::FromProgram(sessionPath));
    object->Set(QStringLiteral("State"), QString::fromLatin1(CallPhaseWord(CALL_WAKING)));
    if (address.isEmpty()) return;
    desktop::StartBusThread([address] {
        QDBusConnection bus =
            QDBusConnection::connectToBus(address, QStringLiteral("velmora-call"));
        if (!bus.isConnected()) return;
        desktop::Offer& offer = TheOffer();
        std::lock_guard hold(offer.lock);
        if (offer.finished) return;
        QMetaObject::invokeMethod(
            qApp,
            [bus] {
                if (CallObject* o = Object()) o->Attach(bus);
            },
            Qt::QueuedConnection);
    });
}

static void Set(const char* name, const QVariant& value) {
    if (CallObject* o = Object()) o->Set(QLatin1String(name), value);
}

void OfferCallHost(const char* name, const char* number) {
    Set("Host", desktop::FromProgram(name));
    Set("Number", desktop::FromProgram(number));
}

void OfferCallPhase(int16_t phase, int16_t step, int16_t retriesLeft) {
    Set("State", QString::fromLatin1(CallPhaseWord(phase)));
    Set("Step", static_cast<int>(step));
    Set("RetriesLeft", static_cast<int>(retriesLeft));
}

void OfferCallSeconds(int32_t seconds) { Set("CallSeconds", static_cast<uint>(seconds)); }

void OfferLastWords(const char* text) { Set("LastWords", desktop::FromProgram(text)); }

void OfferProgramFailure(const char* text) {
    if (CallObject* o = Object()) {
        QStringList failures = o->ProgramFailures();
        failures << desktop::FromProgram(text);
        o->Set(QStringLiteral("ProgramFailures"), failures);
    }
}

void TellCallStands(const char* body) {
    if (CallObject* o = Object()) o->TellCallStands(desktop::FromProgram(body));
}

void FinishCallOffer(int ms) {
    {
        desktop::Offer& offer = TheOffer();
        std::lock_guard hold(offer.lock);
        offer.finished = true;
    }
    if (CallObject* o = Object()) o->Finish(ms);
}
