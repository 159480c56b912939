// The table of the user's sessions: one row per session file, with what its file says
// (session_summary.h) once it has been read, and how its last run ended
// (run_outcome.h). Rows are added by path first and filled in as their files are read,
// so that a folder of a thousand files lists at once and fills in behind.
//
// Columns: the entry's place in the dial queue (dial_queue.h; a check box, with the
// place's number, and whether it dials now), the host's name (the file's name while it
// has none), the number, the port, the calls and time of this month and in all, when the
// last call was made (the start of the last run) and how the last run ended. Rows of one
// host's name (a session and its duplicate) are told apart by the file's name beside the
// host's, "Retro BBS (bbs copy.ini)", or by the file's whole path where the names of
// their files are alike too. SortRole gives each column the value it sorts by (numbers
// as numbers, times in seconds, texts without regard to case, one host's rows by their
// files); PathRole gives the row's file.
#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

#include "tools/directory/run_outcome.h"
#include "tools/directory/session_summary.h"
#include "tools/directory/summary_reader.h"

class DialQueue;

class SessionListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        QUEUE,
        HOST,
        NUMBER,
        PORT,
        MONTH_CALLS,
        MONTH_TIME,
        TOTAL_CALLS,
        TOTAL_TIME,
        LAST_CALL,
        LAST_RUN,
        COLUMNS
    };
    enum Role { SortRole = Qt::UserRole, PathRole };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The queue's check box toggles the row's tag.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // The rows show their places in this queue, and follow it.
    void ShowQueue(DialQueue* queue);

    // Adds a row for each path not listed yet (absolute paths), unread; the paths added,
    // in their order.
    QStringList Add(const QStringList& paths);
    void Remove(const QString& path);
    // The rows whose paths are not in keep go.
    void Keep(const QStringList& keep);
    void SetSummary(const QString& path, const SessionSummary& summary);
    // The same for many files at once, told as one change for each run of neighbouring
    // rows: a sort proxy then sorts a batch in one go rather than row by row.
    void SetSummaries(const SummaryBatch& batch);
    void SetOutcome(const QString& path, const RunOutcome& outcome);

    QStringList Paths() const;
    int RowOf(const QString& path) const;
    QString PathAt(int row) const { return rows_.at(row).path; }
    std::optional<SessionSummary> SummaryOf(const QString& path) const;
    RunOutcome OutcomeOf(const QString& path) const;
    // Rows whose files have not been read yet.
    int Unread() const { return unread_; }

signals:
    // Every row has been read (after an Add or a change).
    void AllRead();

private:
    struct Row {
        QString path;
        std::optional<SessionSummary> summary;
        RunOutcome outcome;
        // The host's name as the row shows it alone, its file's name, and that name's
        // sort key without its ending (made once: the path never changes).
        QString host;
        QString fileName;
        QString fileKey;
        // The host's, the number's and the port's sort keys, made once for each summary:
        // a sort asks for them at every comparison.
        QString textKeys[PORT + 1];   // of HOST to PORT; QUEUE's has none
    };
    QVariant Display(const Row& row, int column) const;
    QString ToolTip(const Row& row, int column) const;
    QVariant SortKey(const Row& row, int column) const;
    // The host's name with what tells the row apart from others of that name.
    QString HostText(const Row& row) const;
    void MakeTextKeys(Row& row) const;
    // Sets the row's summary; whether the row changed, and whether it was unread; the
    // names whose rows now show otherwise go into reshown.
    bool Take(int row, const SessionSummary& summary, bool* wasUnread, QSet<QString>& reshown);
    void Reindex(int from);
    // Counts a row of host's name (and of fileName under it) in or out of the rows that
    // share it; the names whose rows now show otherwise go into reshown.
    void CountName(const QString& host, const QString& fileName, int delta, QSet<QString>& reshown);
    // Tells the view of the host cells of the rows of those names.
    void Reshow(const QSet<QString>& names);
    QString QueueText(const QString& path) const;
    // The queue's rows whose text changed are told so, and only those: a queue's step
    // costs its few rows, not a new look at every row through the proxy.
    void QueueChanged();

    QVector<Row> rows_;
    QHash<QString, int> index_;
    QHash<QString, int> hostCount_;   // rows by host name
    QHash<QString, int> fileCount_;   // rows by host name and file name (FileKey)
    int unread_ = 0;
    DialQueue* queue_ = nullptr;
    QHash<QString, QString> queueShown_;   // the queue column's text of each tagged row
};
