// Reads session files off the window's thread: Read() hands paths to a few threads of its
// own (a long list is shared out among them in runs of neighbouring rows), which read
// each file (ReadSessionSummary) and send the summaries back as queued signals, in
// batches (a few dozen, or what 25 ms gave), so that ten thousand files cost the window a
// few hundred short updates rather than ten thousand, and the window answers meanwhile.
// A file that a writer holds locked delays only its own batch. A file asked for again
// before its earlier read came back is given once, as the later read found it: the
// threads' answers can cross.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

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
    FileStamp stamp;       // taken before the read
    quint64 request = 0;   // which Read() asked for it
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
    // A thread's batch, before the reads asked for again are taken out.
    void ReadOnAThread(const SummaryBatch& batch);

private:
    void ReadOnThread(const QStringList& paths, quint64 request);
    void Deliver(const SummaryBatch& batch);

    struct Worker {
        QThread thread;
        QObject* context = nullptr;   // lives in thread
    };
    std::vector<std::unique_ptr<Worker>> workers_;
    size_t next_ = 0;   // the worker a short list goes to next
    quint64 requests_ = 0;
    QHash<QString, quint64> latest_;   // the last request of each file not given yet
    std::atomic<bool> stopping_{false};
};
