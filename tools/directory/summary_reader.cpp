#include "tools/directory/summary_reader.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

namespace {

constexpr qsizetype BATCH_FILES = 64;
constexpr qint64 BATCH_MS = 25;

}   // namespace

FileStamp StampOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    auto ns = [](const timespec& t) { return qint64{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
    return {static_cast<qint64>(st.st_dev), static_cast<qint64>(st.st_ino),
            static_cast<qint64>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

SummaryReader::SummaryReader(QObject* parent) : QObject(parent), worker_(new QObject) {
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
        const FileStamp stamp = StampOf(path);
        batch.append({path, ReadSessionSummary(path), stamp});
        if (batch.size() >= BATCH_FILES || sinceSent.elapsed() >= BATCH_MS) {
            emit Summaries(batch);
            batch.clear();
            sinceSent.restart();
        }
    }
    if (!batch.isEmpty()) emit Summaries(batch);
}
