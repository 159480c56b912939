#include "tools/directory/summary_reader.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/stat.h>

#include "tools/directory/native_names.h"

#include <algorithm>

namespace {

constexpr qsizetype BATCH_FILES = 64;
// Reading threads: the reads are mostly system calls on small files, which a few
// threads overlap; more would only contend with the window for the processor.
constexpr int READERS = 4;
constexpr qint64 BATCH_MS = 25;

}   // namespace

FileStamp StampOf(const QString& path) {
    struct stat st {};
    if (::stat(directory::NativePath(path).constData(), &st) != 0) return {};
    auto ns = [](const timespec& t) { return qint64{t.tv_sec} * 1'000'000'000 + t.tv_nsec; };
    return {static_cast<qint64>(st.st_dev), static_cast<qint64>(st.st_ino),
            static_cast<qint64>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

SummaryReader::SummaryReader(QObject* parent) : QObject(parent) {
    qRegisterMetaType<SummaryBatch>();
    connect(this, &SummaryReader::ReadOnAThread, this, &SummaryReader::Deliver,
            Qt::QueuedConnection);
    const int count = std::clamp(QThread::idealThreadCount(), 1, READERS);
    for (int i = 0; i < count; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->thread.setObjectName(QStringLiteral("session reader"));
        worker->context = new QObject;
        worker->context->moveToThread(&worker->thread);
        worker->thread.start();
        workers_.push_back(std::move(worker));
    }
}

SummaryReader::~SummaryReader() {
    stopping_ = true;
    for (auto& worker : workers_) {
        worker->thread.quit();
        worker->thread.wait();
        delete worker->context;   // its thread has ended: nothing runs in it any more
    }
}

void SummaryReader::Read(const QStringList& paths) {
    if (paths.isEmpty()) return;
    const quint64 request = ++requests_;
    for (const QString& path : paths) latest_.insert(path, request);
    // A few files go to one reader, in turn; a long list is shared out.
    const qsizetype parts =
        std::min<qsizetype>(static_cast<qsizetype>(workers_.size()), paths.size() / BATCH_FILES);
    if (parts <= 1) {
        Worker& worker = *workers_[next_++ % workers_.size()];
        QMetaObject::invokeMethod(
            worker.context, [this, paths, request] { ReadOnThread(paths, request); },
            Qt::QueuedConnection);
        return;
    }
    const qsizetype size = (paths.size() + parts - 1) / parts;
    for (qsizetype i = 0; i < parts; ++i) {
        const QStringList part = paths.mid(i * size, size);
        QMetaObject::invokeMethod(
            workers_[static_cast<size_t>(i)]->context,
            [this, part, request] { ReadOnThread(part, request); }, Qt::QueuedConnection);
    }
}

void SummaryReader::Deliver(const SummaryBatch& batch) {
    SummaryBatch latest;
    latest.reserve(batch.size());
    for (const SummaryRead& read : batch) {
        const auto it = latest_.constFind(read.path);
        if (it == latest_.constEnd() || *it != read.request) continue;
        latest_.erase(it);
        latest.append(read);
    }
    if (!latest.isEmpty()) emit Summaries(latest);
}

void SummaryReader::ReadOnThread(const QStringList& paths, quint64 request) {
    SummaryBatch batch;
    QElapsedTimer sinceSent;
    sinceSent.start();
    for (const QString& path : paths) {
        if (stopping_) return;
        const FileStamp stamp = StampOf(path);
        batch.append({path, ReadSessionSummary(path), stamp, request});
        if (batch.size() >= BATCH_FILES || sinceSent.elapsed() >= BATCH_MS) {
            emit ReadOnAThread(batch);
            batch.clear();
            sinceSent.restart();
        }
    }
    if (!batch.isEmpty()) emit ReadOnAThread(batch);
}
