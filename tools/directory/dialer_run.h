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
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QProcess>
#include <QString>

#include "tools/directory/run_outcome.h"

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

signals:
    void Finished(const QString& session, const RunOutcome& outcome);

private:
    void ReadStandardError(bool atEnd);
    void NotStarted(const QString& why);
    void Finish(RunOutcome outcome);

    QString session_;
    QProcess* process_;
    QByteArray pending_;      // the start of a line not ended yet
    bool overlong_ = false;   // the line in pending_ was cut; its rest is dropped
    QString reason_;
    QDateTime started_;
    bool finished_ = false;
};
