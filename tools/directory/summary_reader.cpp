/*
 * Runs ReadSessionSummary on a second thread. Read queues a call to worker_, which lives there;
 * ReadOnThread gathers the results and emits them from that thread. The destructor sets stopping_
 * before quit(), because the event loop cannot end until the running ReadOnThread has returned.
 */
#include "tools/directory/summary_reader.h"

#include <QElapsedTimer>

namespace {

constexpr qsizetype BATCH_FILES = 64;
constexpr qint64 BATCH_MS = 25;

}   // namespace

SummaryReader::SummaryReader(QObject* parent) : QObject(parent), worker_(new QObject) {
    // A queued signal can carry only argument types the meta-object system knows.
    qRegisterMetaType<SummaryBatch>();
    thread_.setObjectName(QStringLiteral("session reader"));
    worker_->moveToThread(&thread_);
    thread_.start();
}

SummaryReader::~SummaryReader() {
    stopping_ = true;
    thread_.quit();
    thread_.wait();
    delete worker_;   // its thread has ended: nothing runs in it any more
}

void SummaryReader::Read(const QStringList& paths) {
    if (paths.isEmpty()) return;
    QMetaObject::invokeMethod(
        worker_, [this, paths] { ReadOnThread(paths); }, Qt::QueuedConnection);
}

void SummaryReader::ReadOnThread(const QStringList& paths) {
    SummaryBatch batch;
    QElapsedTimer sinceSent;
    sinceSent.start();
    for (const QString& path : paths) {
        if (stopping_) return;
        batch.append({path, ReadSessionSummary(path)});
        // A file that alone takes 30 ms is sent at once, without waiting for a full batch.
        if (batch.size() >= BATCH_FILES || sinceSent.elapsed() >= BATCH_MS) {
            emit Summaries(batch);
            batch.clear();
            sinceSent.restart();
        }
    }
    if (!batch.isEmpty()) emit Summaries(batch);
}
