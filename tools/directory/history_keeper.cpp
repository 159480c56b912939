/*
 * Pairs the start, the end and the next summary of a run in pending_, then hands the finished
 * record to a worker thread. pending_ is touched only by the methods themselves, not by the queued
 * work, so it needs no lock. The history files are reached only through OnThread, until the
 * destructor has stopped the thread.
 */
#include "tools/directory/history_keeper.h"

HistoryKeeper::HistoryKeeper(QObject* parent) : QObject(parent), worker_(new QObject) {
    qRegisterMetaType<directory::History>();
    thread_.setObjectName(QStringLiteral("history keeper"));
    // worker_ has no parent because an object with one cannot be moved to another thread; the
    // destructor deletes it instead.
    worker_->moveToThread(&thread_);
    thread_.start();
}

HistoryKeeper::~HistoryKeeper() {
    // Everything asked before is done once this returns: the thread takes its work in
    // the order it was given.
    QMetaObject::invokeMethod(
        worker_, [] {}, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete worker_;
    // The thread has finished, so these last writes run here directly and cannot overlap with
    // queued ones.
    for (auto it = pending_.constBegin(); it != pending_.constEnd(); ++it)
        if (it->ended) directory::AppendRun(it.key(), {*it->ended, std::nullopt});
}

void HistoryKeeper::OnThread(std::function<void()> work) {
    QMetaObject::invokeMethod(worker_, std::move(work), Qt::QueuedConnection);
}

void HistoryKeeper::Started(const QString& session, const std::optional<CallTime>& before) {
    // A run that ended and is still waiting for its file goes first, without it.
    if (auto it = pending_.constFind(session); it != pending_.constEnd() && it->ended)
        Write(session, {*it->ended, std::nullopt});
    pending_.insert(session, {before, std::nullopt});
}

void HistoryKeeper::Ended(const QString& session, const RunOutcome& outcome) {
    auto it = pending_.find(session);
    // An end without a recorded start is still kept, with no call time from before.
    if (it == pending_.end()) it = pending_.insert(session, {});
    it->ended = outcome;
}

void HistoryKeeper::SummaryRead(const QString& session, const SessionSummary& summary) {
    const auto it = pending_.constFind(session);
    // A summary read while the run is still going leaves the entry waiting for its end.
    if (it == pending_.constEnd() || !it->ended) return;
    const directory::RunRecord run{*it->ended, directory::CallSeconds(it->before, summary)};
    pending_.erase(it);
    Write(session, run);
}

void HistoryKeeper::Write(const QString& session, const directory::RunRecord& run) {
    OnThread([this, session, run] {
        QString why;
        if (directory::AppendRun(session, run, &why))
            emit Changed(session);
        else
            emit NotWritten(session, why);
    });
}

void HistoryKeeper::Load(const QString& session) {
    OnThread([this, session] { emit Loaded(session, directory::ReadHistory(session)); });
}

void HistoryKeeper::Forget(const QString& session) {
    pending_.remove(session);
    // Queued behind earlier writes, so a run already handed over cannot bring the history back
    // afterwards.
    OnThread([session] { directory::ForgetHistory(session); });
}
