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
// Once it runs, its call is followed on the session bus (call_row.h): Now tells each
// change of what the row says, and HangUp and Show are the dialer's own commands. Without
// the bus, HangUp asks the dialer to close as a logout does (SIGTERM: the statistics
// saved, the call hung up), and Show cannot be given.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>

#include "tools/directory/run_outcome.h"

class CallRow;

// The dialer to start, or empty when there is none.
QString DialerProgram();

class DialerRun : public QObject {
    Q_OBJECT
public:
    DialerRun(const QString& session, QObject* parent = nullptr);
    ~DialerRun() override;

    const QString& Session() const { return session_; }
    // Finished follows, also when the dialer cannot be started (NotStarted, and why).
    void Start();
    // The directory is closing while the call goes on: the dialer is left running, and
    // its outcome unseen (a QProcess would kill it on its way out).
    void Leave();

    // Whether Show can be given: the dialer offers its call.
    bool CanShow() const;
    // The call has not been handed to the programs yet: Esc cancels it.
    bool BeforeHandOver() const;
    void Show();
    void HangUp();

signals:
    void Finished(const QString& session, const RunOutcome& outcome);
    void Now(const QString& session, const RunOutcome& now);
    // The dialer refused a command; text: why, in its words.
    void Refused(const QString& session, const QString& text);

private:
    void ReadStandardError(bool atEnd);
    void NotStarted(const QString& why);
    void Finish(RunOutcome outcome);

    QString session_;
    QProcess* process_;
    CallRow* call_ = nullptr;
    QByteArray pending_;      // the start of a line not ended yet
    bool overlong_ = false;   // the line in pending_ was cut; its rest is dropped
    QString reason_;
    bool finished_ = false;
};
