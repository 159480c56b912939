// The runs of one session's history as a table, newest first: when each run started and
// ended (in the desktop's date format, to the second), how it ended with the dialer's
// last reason (its exit status in the tooltip), and the call's time. Sorted by any column
// on keys made once for each sort, so that a history at its bound sorts at once.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QVector>

#include "tools/directory/run_history.h"

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { STARTED, ENDED, OUTCOME, CALL_TIME, COLUMNS };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // The runs, oldest first, as the history holds them.
    void SetRuns(const QList<directory::RunRecord>& runs);
    const QList<directory::RunRecord>& Runs() const { return runs_; }

private:
    const directory::RunRecord& RunAt(int row) const { return runs_.at(order_.at(row)); }
    void Order();

    QList<directory::RunRecord> runs_;
    QVector<int> order_;   // the row's run
    int sortColumn_ = STARTED;
    Qt::SortOrder sortOrder_ = Qt::DescendingOrder;
};
