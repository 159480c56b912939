// Reads session files off the window's thread: Read() hands paths to a thread of its
// own, which reads each file (ReadSessionSummary) and sends the summaries back as queued
// signals, in batches (a few dozen, or what 25 ms gave), so that a thousand files cost the
// window a few dozen short updates rather than a thousand, and the window answers
// meanwhile. A file that a writer holds locked delays only its own batch.
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

#include "tools/directory/session_summary.h"

// Which version of a file was read: a change on disk gives another stamp, so that a
// change seen after the file was read (its own making, a second notice of one write) need
// not be read again.
struct FileStamp {
    qint64 device = 0, inode = 0, size = -1, modified = 0, changed = 0;   // times in ns
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const QString& path);

struct SummaryRead {
    QString path;
    SessionSummary summary;
    FileStamp stamp;   // taken before the read
};
using SummaryBatch = QList<SummaryRead>;

class SummaryReader : public QObject {
    Q_OBJECT
public:
    explicit SummaryReader(QObject* parent = nullptr);
    // Waits for the file being read, drops the rest.
    ~SummaryReader() override;

    void Read(const QStringList& paths);

signals:
    void Summaries(const SummaryBatch& batch);

private:
    void ReadOnThread(const QStringList& paths);

    QThread thread_;
    QObject* worker_;
    std::atomic<bool> stopping_{false};
};
