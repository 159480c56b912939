// One run of velmora-dialer on a session file, as a program of its own (QProcess), and
// how it ended: its exit status and the last reason it wrote to standard error. The
// dialer says on standard error what its window may not show (the redials used up, a
// modem that never answered), one line "velmora-dialer: TEXT" each; the last such line
// is the run's reason. Other lines (the toolkit's warnings) are passed on to the
// directory's own standard error.
//
// The dialer is the one beside the directory's own binary (an installed pair, or a build
// folder), else the first velmora-dialer on PATH. It is given the session file's absolute
// path, so that no file name is ever taken as one of its options.
//
// While it runs, the run follows the dialer's call on the session bus
// (tools/common/dialer_call.h) and says when the call stands (its state connected, or
// on in the login or the hand-over); without a bus, it looks at the device of the
// session's port for the dialer's mark of a standing call (platform/common/call_mark.h:
// from the connect text until the hang-up), and the call stands when the mark is its
// own dialer's. Quit is the status window's own Quit command, given through the bus;
// where the dialer is not on one (no bus, or not yet), it is sent SIGTERM, which it takes
// as its window's close (the statistics written, the port hung up).
//
// The run's row follows the call (call_row.h): Now tells each change of what the row
// says, and Show is the dialer's own Show, given only where the dialer is on the bus.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include "tools/directory/run_outcome.h"

class CallRow;
class DialerCall;

// The dialer to start, or empty when there is none.
QString DialerProgram();

class DialerRun : public QObject {
    Q_OBJECT
public:
    DialerRun(const QString& session, QObject* parent = nullptr);
    ~DialerRun() override;

    const QString& Session() const { return session_; }
    // When Start was called; the outcome carries it too.
    const QDateTime& Started() const { return started_; }
    // Finished follows, also when the dialer cannot be started (NotStarted, and why).
    void Start();
    // The directory is closing while the call goes on: the dialer is left running, and
    // its outcome unseen (a QProcess would kill it on its way out).
    void Leave();
    // Before Start: CallStands follows once the dialer's mark stands on this device.
    void WatchForCall(dev_t device);
    // Ends the dialer with its Quit (or its close); Finished follows when it has ended.
    void Quit();

    // Whether Show can be given: the dialer offers its call.
    bool CanShow() const;
    // The modem has not connected yet: Escape cancels the dial.
    bool StillDialling() const;
    void Show();

signals:
    void CallStands(const QString& session);
    void Finished(const QString& session, const RunOutcome& outcome);
    void Now(const QString& session, const RunOutcome& now);
    // The dialer refused a command; text: why, in its words.
    void Refused(const QString& session, const QString& text);

private:
    void ReadStandardError(bool atEnd);
    void NotStarted(const QString& why);
    void Finish(RunOutcome outcome);
    void LookForCall();
    void Stands();

    QString session_;
    QProcess* process_;
    QByteArray pending_;      // the start of a line not ended yet
    bool overlong_ = false;   // the line in pending_ was cut; its rest is dropped
    QString reason_;
    QDateTime started_;
    bool finished_ = false;
    bool quitAsked_ = false;
    bool watching_ = false;
    bool stands_ = false;
    DialerCall* call_ = nullptr;   // the dialer's call on the session bus, once started
    CallRow* row_ = nullptr;       // the row's text of it, once started
    dev_t device_ = 0;
    QTimer look_;   // while the dialer runs and no call of its own stands
};
