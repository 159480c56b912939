// The inside of the desktop build's call offer (platform/call_bus.h): the object that
// QtDBus exports at /org/velmora/dialer under org.velmora.dialer.Call. Its properties are
// the last values the program offered; a change is signalled with PropertiesChanged. A
// command (a method call, or an action of the hand-over's notification) is carried out
// only after the bus has said that its sender runs as our own user.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

#include "platform/types.h"

namespace desktop {

inline constexpr char CALL_INTERFACE[] = "org.velmora.dialer.Call";
inline constexpr char CALL_OBJECT[] = "/org/velmora/dialer";
// org.velmora.dialer.p<PID>
QString CallServiceName();

class CallObject : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.velmora.dialer.Call")
    Q_PROPERTY(QString Host READ Host)
    Q_PROPERTY(QString Number READ Number)
    Q_PROPERTY(QString Session READ Session)
    Q_PROPERTY(uint Pid READ Pid)
    Q_PROPERTY(QString State READ State)
    Q_PROPERTY(int Step READ Step)
    Q_PROPERTY(int RetriesLeft READ RetriesLeft)
    Q_PROPERTY(uint CallSeconds READ CallSeconds)
    Q_PROPERTY(QString LastWords READ LastWords)
    Q_PROPERTY(QStringList ProgramFailures READ ProgramFailures)

public:
    enum class Command { Show, Quit };

    CallObject(HWND window, UINT quitCommand, QObject* parent);

    QString Host() const { return Text("Host"); }
    QString Number() const { return Text("Number"); }
    QString Session() const { return Text("Session"); }
    uint Pid() const;
    QString State() const { return Text("State"); }
    int Step() const { return values_.value(QStringLiteral("Step")).toInt(); }
    int RetriesLeft() const { return values_.value(QStringLiteral("RetriesLeft"), -1).toInt(); }
    uint CallSeconds() const { return values_.value(QStringLiteral("CallSeconds")).toUInt(); }
    QString LastWords() const { return Text("LastWords"); }
    QStringList ProgramFailures() const {
        return values_.value(QStringLiteral("ProgramFailures")).toStringList();
    }

    // A property's new value; PropertiesChanged goes out when it differs from the last.
    void Set(const QString& name, const QVariant& value);
    // The bus is there: the object is exported, its name asked for, and a notification
    // told before is sent.
    void Attach(const QDBusConnection& bus);
    void TellCallStands(const QString& body);
    // Waits at most ms for what has been sent on the bus to have left.
    void Finish(int ms);

    // Why the window cannot take a command now (it has closed; Quit while it waits for
    // the prompt, when its button cannot be pressed either), as the error's name and
    // text; none when it can.
    struct Refusal {
        QString name;
        QString text;
    };
    std::optional<Refusal> Refused(Command command) const;
    // The command, once its sender is known to be ours: Show restores, raises and
    // activates the window; Quit gives it quitCommand through its dialog procedure.
    void Carry(Command command);

public Q_SLOTS:
    void Show();
    void Quit();

private Q_SLOTS:
    void ActionInvoked(uint id, const QString& key);

private:
    QString Text(const char* name) const { return values_.value(QLatin1String(name)).toString(); }
    void Checked(Command command);
    void CheckSender(const QString& sender, Command command, const QDBusMessage& call);
    void SendNotice();

    HWND window_;
    UINT quitCommand_;
    QVariantMap values_;
    std::optional<QDBusConnection> bus_;
    QString notice_;   // told before the bus was there
    bool noticeWaits_ = false;
    uint noticeId_ = 0;
};

}   // namespace desktop
