// How a session's last run of the dialer ended, as the directory shows it and keeps it
// across its own restarts: running, its call standing, ended with the dialer's exit status (0 after Quit,
// 1 after a failure), killed by a signal, or not started at all; with the last reason
// the dialer gave on standard error ("gave up after 11 dials: BUSY"), which its own
// window may never have shown, and when the run started and ended. The row says what
// happened in words ("Failed: gave up after 11 dials: BUSY"); the exit status, which
// tells a user nothing more, is in the detail its tooltip shows. While the dialer runs,
// `now` says what its call does (call_row.h); what the call told that its end must not
// lose (the host's last words, a program of [Execute] that failed, a hang-up the modem did
// not take) is kept beside.
#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct RunOutcome {
    enum class State { Never, Running, Connected, Ended, Failed, Crashed, NotStarted };
    State state = State::Never;
    int exitStatus = 0;   // Ended, Failed: the status; Crashed: the signal, when known
    QString reason;       // the last "velmora-dialer: " line, without that prefix
    QDateTime ended;
    QDateTime started;             // invalid in a state kept before starts were kept
    QString now;                   // Running: the call's state as the row says it, when known
    QString lastWords;             // the host's last line before the hand-over
    QStringList programFailures;   // "Program1: exited with status 127"
    bool hangUpFailed = false;     // the dialer said "Hang up failed!"

    // The dialer runs still (Running, Connected).
    bool Live() const { return state == State::Running || state == State::Connected; }
    // The row's text: "Dialling…", "Connected", "Ended", "Failed: gave up after 11 dials:
    // BUSY", and after it what the call told ("the host's last words: Login incorrect");
    // while the dialer runs, what its call does when it says so.
    QString Text() const;
    // The same with the exit status: "Failed (status 1): gave up after 11 dials: BUSY".
    QString Detail() const;
    bool operator==(const RunOutcome&) const = default;

    QJsonObject ToJson() const;
    static RunOutcome FromJson(const QJsonObject& object);

private:
    // head, then the reason and what the call told.
    QString Said(QString head) const;
};

// What a call told, as it follows a row's text: " — the host's last words: Login
// incorrect — Program0: exited with status 1"; empty when it told nothing.
QString CallTold(const QString& lastWords, const QStringList& programFailures);

// A running row's outcome (Connected once its call stands): `now` its text, when known.
RunOutcome RunningOutcome(const QString& now = {}, bool connected = false);
