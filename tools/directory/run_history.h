// The history of a session's runs of the dialer: when each started and ended, how it
// ended with the dialer's last reason, and how long the call stood (the time the dialer
// added to the session's total call time). Kept in the state folder, never in the
// session file, which is the dialer's: one file per session,
// $XDG_STATE_HOME/velmora/history/<SHA-256 of the session's absolute path>.jsonl, so that
// no path, however named, makes a file name of its own.
//
// The file's first line names its session ({"session": "/home/…/bbs.ini"}); each further
// line is one run, a JSON object of the run's outcome (run_outcome.h) and "call", its
// call time in seconds where known. A run is added by appending its line. A line cut
// short by a crash, one longer than a run's line can be, and one that is no run are
// passed over (and counted); a file that names another session is not this session's.
//
// The bound: the newest HISTORY_RUNS runs of each session. Past it the oldest go: when
// the file holds HISTORY_SLACK runs more than the bound, it is replaced whole (QSaveFile)
// by its newest HISTORY_RUNS, so that a run at the bound costs an append, not a rewrite.
// A file is read with a bound on its size (a header and HISTORY_RUNS + HISTORY_SLACK of
// the longest lines); of a larger one its end is read. A reason is kept to its first
// REASON_CHARS characters.
//
// These functions touch only the files they are given, so HistoryKeeper
// (history_keeper.h) runs them off the window's thread.
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

#include "tools/directory/run_outcome.h"
#include "tools/directory/session_summary.h"

namespace directory {

constexpr int HISTORY_RUNS = 10000;
constexpr int HISTORY_SLACK = 1000;
constexpr qsizetype REASON_CHARS = 512;
// A run's line at its longest: a reason of control characters, each written \u00XX.
constexpr qsizetype HISTORY_LINE_BYTES = 4096;

struct RunRecord {
    RunOutcome outcome;
    std::optional<qint64> callSeconds;   // unknown when the session file was not read

    // "00:03:12", or empty when unknown.
    QString CallTimeText() const;
    bool operator==(const RunRecord&) const = default;
};

struct History {
    QList<RunRecord> runs;   // oldest first
    int passedOver = 0;      // lines that were no run
};

QString HistoryFolder();
QString HistoryPath(const QString& session);

History ReadHistory(const QString& session);
// Appends run to session's history, and keeps the history within its bound; false, with
// why, when it could not be written.
bool AppendRun(const QString& session, RunRecord run, QString* why = nullptr);
void ForgetHistory(const QString& session);

// The call time of a run: what the dialer added to the session's total call time, from
// the total read before the run to the file read after it; unknown when either is
// unknown, or when the total went down (the file was replaced or edited meanwhile).
std::optional<qint64> CallSeconds(const std::optional<CallTime>& before,
                                  const SessionSummary& after);

}   // namespace directory

Q_DECLARE_METATYPE(directory::History)
