// How a session's last run of the dialer ended, as the directory shows it and keeps it
// across its own restarts: running, its call standing, ended with the dialer's exit status (0 after Quit,
// 1 after a failure), killed by a signal, or not started at all; with the last reason
// the dialer gave on standard error ("gave up after 11 dials: BUSY"), which its own
// window may never have shown, and when the run started and ended. The row says what
// happened in words ("Failed: gave up after 11 dials: BUSY"); the exit status, which
// tells a user nothing more, is in the detail its tooltip shows.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

struct RunOutcome {
    enum class State { Never, Running, Connected, Ended, Failed, Crashed, NotStarted };
    State state = State::Never;
    int exitStatus = 0;   // Ended, Failed: the status; Crashed: the signal, when known
    QString reason;       // the last "velmora-dialer: " line, without that prefix
    QDateTime ended;
    QDateTime started;   // invalid in a state kept before starts were kept

    // The dialer runs still (Running, Connected).
    bool Live() const { return state == State::Running || state == State::Connected; }
    // The row's text: "Dialling…", "Connected", "Ended", "Failed: gave up after 11 dials: BUSY".
    QString Text() const;
    // The same with the exit status: "Failed (status 1): gave up after 11 dials: BUSY".
    QString Detail() const;
    bool operator==(const RunOutcome&) const = default;

    QJsonObject ToJson() const;
    static RunOutcome FromJson(const QJsonObject& object);
};
