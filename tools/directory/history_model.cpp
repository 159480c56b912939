/*
 * Presents runs as table rows without ever moving the runs themselves. runs_ keeps the history's
 * order, and order_ maps each row to an index in runs_, so sorting rewrites only order_. SetRuns
 * replaces both inside a model reset, while sort keeps the views' persistent indexes on their
 * runs. Both rely on Order(), which uses the last column and direction chosen, so a reload keeps
 * the user's sorting.
 */
#include "tools/directory/history_model.h"

#include <QLocale>
#include <QTextDocument>

#include <algorithm>
#include <numeric>
#include <variant>

namespace {

QString When(const QDateTime& time) {
    if (!time.isValid()) return {};
    const QLocale locale;
    // The time part is spelled out because a locale's short format may leave out the seconds.
    return locale.toString(time.toLocalTime(),
                           locale.dateFormat(QLocale::ShortFormat) + QStringLiteral(" HH:mm:ss"));
}

// An invalid time counts as 0, so it sorts before any time after 1970.
qint64 Msecs(const QDateTime& time) { return time.isValid() ? time.toMSecsSinceEpoch() : 0; }

}   // namespace

int HistoryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(order_.size());
}

int HistoryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

QVariant HistoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case STARTED: return tr("Started");
    case ENDED: return tr("Ended");
    case OUTCOME: return tr("Outcome");
    case CALL_TIME: return tr("Call time");
    default: return {};
    }
}

QVariant HistoryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= order_.size()) return {};
    const directory::RunRecord& run = RunAt(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case STARTED: return When(run.outcome.started);
        case ENDED: return When(run.outcome.ended);
        case OUTCOME: return run.outcome.Text();
        case CALL_TIME: return run.CallTimeText();
        default: return {};
        }
    }
    // The dialer's reason is the modem's and the host's text: never drawn as markup.
    if (role == Qt::ToolTipRole && index.column() == OUTCOME)
        return Qt::convertFromPlainText(run.outcome.Detail(), Qt::WhiteSpaceNormal);
    if (role == Qt::TextAlignmentRole && index.column() == CALL_TIME)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

void HistoryModel::SetRuns(const QList<directory::RunRecord>& runs) {
    beginResetModel();
    runs_ = runs;
    // Must come before endResetModel(), since views read rows through order_ as soon as the reset
    // ends.
    Order();
    endResetModel();
}

void HistoryModel::sort(int column, Qt::SortOrder order) {
    // A column outside the table, such as -1 for no sort column, leaves the present order alone.
    if (column < 0 || column >= COLUMNS) return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QVector<int> runsBefore;
    // Remembers which run each persistent index stands on while order_ still holds the old rows;
    // after Order() that can no longer be told.
    for (const QModelIndex& index : before) runsBefore << order_.at(index.row());
    sortColumn_ = column;
    sortOrder_ = order;
    Order();
    // The inverse of order_: with order_ = {2, 0, 1}, run 2 is in row 0, so rowOf becomes {1, 2,
    // 0}. Each index then finds its run's new row without a search.
    QVector<int> rowOf(order_.size());
    for (int row = 0; row < order_.size(); ++row) rowOf[order_.at(row)] = row;
    QModelIndexList after;
    for (int i = 0; i < before.size(); ++i)
        after << index(rowOf.at(runsBefore.at(i)), before.at(i).column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void HistoryModel::Order() {
    // The keys, made once: a sort compares each many times.
    using Key = std::variant<qint64, QString>;
    QVector<Key> keys;
    keys.reserve(runs_.size());
    for (const directory::RunRecord& run : std::as_const(runs_)) {
        switch (sortColumn_) {
        case STARTED: keys << Key(Msecs(run.outcome.started)); break;
        case ENDED: keys << Key(Msecs(run.outcome.ended)); break;
        case OUTCOME: keys << Key(run.outcome.Text().toCaseFolded()); break;
        // An unknown call time gets -1 and so sorts below a call of 0 seconds. Within one sort the
        // keys are all numbers or all text, so the variant never compares one kind with the other.
        default: keys << Key(run.callSeconds.value_or(-1)); break;
        }
    }
    order_.resize(runs_.size());
    std::iota(order_.begin(), order_.end(), 0);
    // Equal keys in the history's order; descending is its reverse, newest first.
    std::stable_sort(order_.begin(), order_.end(),
                     [&](int a, int b) { return keys.at(a) < keys.at(b); });
    // Reversing also turns equal keys round: keys {5, 7, 5} sort to runs 0, 2, 1 and end as 1, 2,
    // 0, with the later of the two equal runs first.
    if (sortOrder_ == Qt::DescendingOrder) std::reverse(order_.begin(), order_.end());
}
