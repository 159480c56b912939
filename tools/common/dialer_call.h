// The call of one running dialer, as the dialer offers it on the user's session bus
// (velmora-dialer(1), THE CALL ON THE SESSION BUS): its state, kept up to date from the
// dialer's PropertiesChanged without polling, and its two commands, Show and Quit, which
// are the status window's own. For the dialing directory's rows and anything else that
// follows a call: nothing here waits for the bus, every answer comes as a signal on the
// thread that made the object.
//
// A client knows the dialer's process id (the directory started it); the dialer's name on
// the bus is made from it. Until the dialer has taken its name, and after it has ended,
// Known() is false; Gone follows when the name leaves the bus (the process has ended), so
// that a client falls back to the process and its standard error, as it does without a
// session bus.
//
// Index:
//   DialerCall(bus, pid)    follows the dialer with that process id on bus
//   ServiceName(pid)        org.velmora.dialer.p<PID>
//   Current(), Known()      the state as last offered; whether it has been read yet
//   Show(), Quit()          the commands; a refusal comes as Refused
//   Changed, Gone, Refused  signals
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class DialerCall : public QObject {
    Q_OBJECT
public:
    struct State {
        QString host;
        QString number;
        QString session;
        // "waking", "initialising", "dialling", "connected", "logging-in", "programs",
        // "hanging-up", "hang-up-failed", "ended"
        QString state;
        int step = 0;           // the login step from 1; 0 outside the script
        int retriesLeft = -1;   // while dialling; -1 where the window shows N/A
        uint callSeconds = 0;
        QString lastWords;
        QStringList programFailures;
    };

    DialerCall(const QDBusConnection& bus, qint64 pid, QObject* parent = nullptr);

    static QString ServiceName(qint64 pid);
    const State& Current() const { return state_; }
    bool Known() const { return known_; }

    void Show();
    void Quit();

signals:
    void Changed(const DialerCall::State& state);
    void Gone();
    // name: the D-Bus error's ("org.velmora.dialer.Error.Busy" while the dialer's prompt
    // is open), text: its message, for the user.
    void Refused(const QString& name, const QString& text);

private slots:
    void PropertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);
    void OwnerChanged(const QString& name, const QString& before, const QString& after);

private:
    void ReadAll();
    void Take(const QVariantMap& values);
    void Command(const char* method);

    QDBusConnection bus_;
    QString service_;
    State state_;
    bool known_ = false;
};
