// Keeps the runs of the dialer in each session's history (run_history.h), off the
// window's thread: the window says when a run starts and ends and hands on every summary
// read of a session file; the keeper reads and writes the history files on a thread of
// its own, in the order asked, and reports through queued signals.
//
// A run is written once its session file has been read again after it, which gives its
// call time (what the dialer added to the file's total call time); a run whose file is
// not read again by the time the keeper goes (the directory closing at once, a file
// removed) is written without it, so that no run that ended is lost.
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QThread>

#include <functional>
#include <optional>

#include "tools/directory/run_history.h"
#include "tools/directory/run_outcome.h"
#include "tools/directory/session_summary.h"

class HistoryKeeper : public QObject {
    Q_OBJECT
public:
    explicit HistoryKeeper(QObject* parent = nullptr);
    // Writes what was asked and the runs still waiting for their call time.
    ~HistoryKeeper() override;

    // A run of session started; before is the file's total call time then, when known.
    void Started(const QString& session, const std::optional<CallTime>& before);
    void Ended(const QString& session, const RunOutcome& outcome);
    // A summary read of session's file, which completes a run that ended.
    void SummaryRead(const QString& session, const SessionSummary& summary);
    // Loaded follows, with session's history.
    void Load(const QString& session);
    // The session's history goes, with a run of it waiting to be written.
    void Forget(const QString& session);

signals:
    void Loaded(const QString& session, const directory::History& history);
    // A run was added to session's history.
    void Changed(const QString& session);
    // A run could not be written.
    void NotWritten(const QString& session, const QString& why);

private:
    struct Pending {
        std::optional<CallTime> before;
        std::optional<RunOutcome> ended;
    };
    void Write(const QString& session, const directory::RunRecord& run);
    void OnThread(std::function<void()> work);

    QHash<QString, Pending> pending_;
    QThread thread_;
    QObject* worker_;
};
