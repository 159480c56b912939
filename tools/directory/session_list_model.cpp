/*
 * Holds the sessions as table rows, one per path, and answers a view's questions about their text,
 * tooltips, sort keys and queue boxes. Add makes rows from paths alone; summaries arrive later
 * through Take, outcomes through SetOutcome, and queue places are asked of the queue each time.
 * index_ gives a path's row number, the two count tables tell which hosts need their file shown,
 * and unread_ counts rows without a summary. Every change of rows or names must keep these in
 * step: names go through CountName, and Reshow signals the affected hosts once the rows are
 * settled.
 */
#include "tools/directory/session_list_model.h"

#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <QTextDocument>

#include <algorithm>
#include <limits>
#include <utility>

#include "tools/directory/dial_queue.h"
#include "tools/directory/native_names.h"

namespace {

// A text compared as a file manager orders names: case aside, and each run of digits by
// its number ("COM2" before "COM10", "Host 9" before "Host 10"). Every run is written
// with as many digits as the longest 64-bit number takes, leading zeros first.
constexpr qsizetype NUMBER_WIDTH = 20;

// Plain ASCII digits only; QChar::isDigit would take the digits of other scripts too.
bool IsDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// "COM2" becomes "com", 19 zeros and "2"; "COM10" becomes "com", 18 zeros and "10", so a plain
// comparison puts COM2 first. The result is for comparing, not for showing.
QString NaturalKey(const QString& text) {
    QString key;
    key.reserve(text.size() + NUMBER_WIDTH);
    for (qsizetype i = 0; i < text.size();) {
        if (!IsDigit(text[i])) {
            key += text[i++];
            continue;
        }
        // Leading zeros are skipped up to the last digit, which stays: "007" and "7" get the same
        // key, and "000" still counts as a 0.
        qsizetype end = i;
        while (end < text.size() && IsDigit(text[end])) ++end;
        while (i < end - 1 && text[i] == QLatin1Char('0')) ++i;
        // A run of more than 20 digits gets no padding and goes in whole; max keeps the count from
        // turning negative.
        key += QString(std::max<qsizetype>(0, NUMBER_WIDTH - (end - i)), QLatin1Char('0'));
        key += QStringView(text).mid(i, end - i);
        i = end;
    }
    return key.toCaseFolded();
}

// A file's name without its ending, as a file manager shows it: "bbs copy" of
// "bbs copy.ini".
QString BaseName(const QString& fileName) {
    // A dot in first place starts no ending: ".ini" stays ".ini" rather than becoming an empty
    // name.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.first(dot) : fileName;
}

// The zero character, which no file name can hold, keeps host "a" with file "bc" apart from host
// "ab" with file "c".
QString FileKey(const QString& host, const QString& fileName) { return host + QChar(0) + fileName; }

// When the last call was made: the last run's start, or its end in a state kept before
// starts were kept.
QDateTime LastCall(const RunOutcome& outcome) {
    return outcome.started.isValid() ? outcome.started : outcome.ended;
}

}   // namespace

int SessionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int SessionListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMNS;
}

QVariant SessionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case QUEUE: return tr("Queue");
        case HOST: return tr("Host");
        case NUMBER: return tr("Number");
        case PORT: return tr("Port");
        case MONTH_CALLS: return tr("Month calls");
        case MONTH_TIME: return tr("Month time");
        case TOTAL_CALLS: return tr("All calls");
        case TOTAL_TIME: return tr("All time");
        case LAST_CALL: return tr("Last call");
        case LAST_RUN: return tr("Last run");
        }
    }
    // The columns are taken as a range, here and in data(): one put between MONTH_CALLS and
    // TOTAL_TIME is aligned right as well.
    if (role == Qt::TextAlignmentRole && section >= MONTH_CALLS && section <= TOTAL_TIME)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant SessionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Row& row = rows_.at(index.row());
    // Answered for this column only; elsewhere the role falls through to an empty value, so no box
    // is drawn there.
    if (index.column() == QUEUE && role == Qt::CheckStateRole)
        return queue_ && queue_->PlaceOf(row.path) > 0 ? Qt::Checked : Qt::Unchecked;
    switch (role) {
    case Qt::DisplayRole: return Display(row, index.column());
    case SortRole: return SortKey(row, index.column());
    case PathRole: return row.path;
    case Qt::ToolTipRole:
        // A tooltip that looks like markup is drawn as such: the file's texts are not.
        return Qt::convertFromPlainText(ToolTip(row, index.column()), Qt::WhiteSpaceNormal);
    case Qt::TextAlignmentRole:
        if (index.column() >= MONTH_CALLS && index.column() <= TOTAL_TIME)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default: return {};
    }
}

// A host that one row has stands alone. Two rows of "bbs" show as "bbs (a.ini)" and "bbs (b.ini)";
// if both files are a.ini, in different folders, each shows its path instead.
QString SessionListModel::HostText(const Row& row) const {
    if (hostCount_.value(row.host) < 2) return row.host;
    const bool fileAlike = fileCount_.value(FileKey(row.host, row.fileName)) > 1;
    return tr("%1 (%2)").arg(row.host, fileAlike ? row.path : row.fileName);
}

Qt::ItemFlags SessionListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == QUEUE && queue_) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Only the queue is told here. The cell is signalled from QueueChanged when the queue reports its
// change, since tagging one session may move the places of others.
bool SessionListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!queue_ || !index.isValid() || index.column() != QUEUE || role != Qt::CheckStateRole ||
        index.row() >= rows_.size())
        return false;
    const QString& path = rows_.at(index.row()).path;
    if (value.value<Qt::CheckState>() == Qt::Checked)
        queue_->Tag(path);
    else
        queue_->Untag(path);
    return true;
}

void SessionListModel::ShowQueue(DialQueue* queue) {
    queue_ = queue;
    connect(queue, &DialQueue::Changed, this, &SessionListModel::QueueChanged);
    // Shows what the queue holds already, without waiting for its first change.
    QueueChanged();
}

// A place of 0 is read as not queued. Place 3 shows as "3"; the current entry adds whether it
// waits for its port or is being dialled.
QString SessionListModel::QueueText(const QString& path) const {
    const int place = queue_ ? queue_->PlaceOf(path) : 0;
    if (place == 0) return {};
    if (path != queue_->Current()) return QString::number(place);
    return queue_->Now() == DialQueue::State::Waiting ? tr("%1, waits for its port").arg(place)
                                                      : tr("%1, dialling").arg(place);
}

// Signals only the cells whose text differs from the last one shown. With A, B, C at 1, 2, 3,
// taking out A changes all three: A to nothing, B to 1, C to 2.
void SessionListModel::QueueChanged() {
    QHash<QString, QString> shown;
    for (const QString& path : queue_->Entries()) shown.insert(path, QueueText(path));
    QSet<QString> paths(shown.keyBegin(), shown.keyEnd());
    // Paths that left the queue are in the old table alone; without them their numbers would stay
    // on the screen.
    for (auto it = queueShown_.keyBegin(); it != queueShown_.keyEnd(); ++it) paths.insert(*it);
    for (const QString& path : std::as_const(paths)) {
        const int row = RowOf(path);
        if (row >= 0 && shown.value(path) != queueShown_.value(path))
            emit dataChanged(index(row, QUEUE), index(row, QUEUE));
    }
    // Replaced after the loop, which still compares with the old texts.
    queueShown_ = std::move(shown);
}

QString SessionListModel::ToolTip(const Row& row, int column) const {
    if (column == QUEUE) {
        if (!queue_ || queue_->PlaceOf(row.path) == 0)
            return tr("Not in the dial queue: Space tags it");
        return tr("Place %1 of %2 in the dial queue")
            .arg(queue_->PlaceOf(row.path))
            .arg(queue_->Entries().size());
    }
    // The whole of a text the column may show cut: a reason, what the call said; and the
    // exit status.
    const RunOutcome& o = row.outcome;
    // With nothing more to tell than the cell does, such as a bare "Ended", this falls through to
    // the file's problem or its path.
    if (column == LAST_RUN && (!o.reason.isEmpty() || !o.now.isEmpty() || !o.lastWords.isEmpty() ||
                               !o.programFailures.isEmpty() || o.Detail() != o.Text()))
        return o.Detail();
    if (column == LAST_CALL && LastCall(row.outcome).isValid())
        return QLocale().toString(LastCall(row.outcome).toLocalTime(), QLocale::LongFormat);
    if (row.summary && !row.summary->readable) return row.summary->problem;
    if (column == HOST) return row.host + '\n' + row.path;
    return row.path;
}

QVariant SessionListModel::Display(const Row& row, int column) const {
    if (column == QUEUE) return QueueText(row.path);
    if (column == HOST) return HostText(row);
    if (column == LAST_CALL) {
        const QDateTime when = LastCall(row.outcome);
        if (!when.isValid()) return {};
        return QLocale().toString(when.toLocalTime(), QLocale::ShortFormat);
    }
    if (column == LAST_RUN) {
        // A file that cannot be read shows its problem in place of the last run, but a call still
        // going on comes first.
        if (row.summary && !row.summary->readable && !row.outcome.Live())
            return row.summary->problem;
        // Why it cannot be dialled, edited or deleted from here.
        if (row.outcome.state == RunOutcome::State::Never && !directory::NameIsText(row.path))
            return tr(
                "Its file's name is not UTF-8 text: rename the file, or duplicate it, to "
                "dial or edit it.");
        return row.outcome.Text();
    }
    // The columns below come from the file, so they stay empty until it is read, and when it
    // cannot be.
    if (!row.summary || !row.summary->readable) return {};
    const SessionSummary& s = *row.summary;
    switch (column) {
    case NUMBER: return s.phone;
    case PORT: return s.port;
    case MONTH_CALLS: return QString::number(s.monthCalls);
    case MONTH_TIME: return s.monthTime.Text();
    case TOTAL_CALLS: return QString::number(s.totalCalls);
    case TOTAL_TIME: return s.totalTime.Text();
    default: return {};
    }
}

QVariant SessionListModel::SortKey(const Row& row, int column) const {
    const bool known = row.summary && row.summary->readable;
    switch (column) {
    case QUEUE: {
        // The queue's order, the untagged after it.
        const int place = queue_ ? queue_->PlaceOf(row.path) : 0;
        // The largest int puts untagged rows after every place when sorted ascending.
        return place > 0 ? place : std::numeric_limits<int>::max();
    }
    // An unknown figure is -1, so a row not read sorts apart from one with 0 calls; the three
    // figures after it do the same.
    case MONTH_CALLS: return known ? row.summary->monthCalls : -1;
    case TOTAL_CALLS: return known ? row.summary->totalCalls : -1;
    case MONTH_TIME: return known ? row.summary->monthTime.TotalSeconds() : -1;
    case TOTAL_TIME: return known ? row.summary->totalTime.TotalSeconds() : -1;
    case LAST_CALL: {
        // The latest call first when sorted descending; never-called sessions last.
        const QDateTime when = LastCall(row.outcome);
        return when.isValid() ? when.toMSecsSinceEpoch() : 0;
    }
    case LAST_RUN:
        // The latest run first when sorted descending; never-run sessions last.
        return row.outcome.ended.isValid() ? row.outcome.ended.toMSecsSinceEpoch() : 0;
    case HOST:
    case NUMBER:
    // Made ahead by MakeTextKeys, because a sort asks for them again and again.
    case PORT: return row.textKeys[column];
    default: return {};
    }
}

QStringList SessionListModel::Add(const QStringList& paths) {
    QStringList fresh;
    // index_ is filled only further down, so a path given twice in one call has to be caught here.
    QSet<QString> taken;
    for (const QString& path : paths)
        if (!index_.contains(path) && !taken.contains(path)) {
            taken.insert(path);
            fresh << path;
        }
    // With nothing new the row range below would end before it starts, which beginInsertRows does
    // not accept.
    if (fresh.isEmpty()) return fresh;
    const int first = static_cast<int>(rows_.size());
    QSet<QString> reshown;
    beginInsertRows({}, first, first + static_cast<int>(fresh.size()) - 1);
    for (const QString& path : fresh) {
        // The size before the row is added is the new row's number.
        index_.insert(path, static_cast<int>(rows_.size()));
        Row& row = rows_.emplace_back();
        row.path = path;
        row.fileName = path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1);
        // Must come before MakeTextKeys, which builds the host's sort key from it.
        row.fileKey = NaturalKey(BaseName(row.fileName));
        MakeTextKeys(row);
        CountName(row.host, row.fileName, 1, reshown);
    }
    unread_ += static_cast<int>(fresh.size());
    endInsertRows();
    // Waits for endInsertRows, so that no view hears of changed cells while the insertion is still
    // open.
    Reshow(reshown);
    return fresh;
}

void SessionListModel::Remove(const QString& path) {
    const int row = RowOf(path);
    if (row < 0) return;
    QSet<QString> reshown;
    beginRemoveRows({}, row, row);
    // A row that goes without ever having got its summary is no longer waited for.
    if (!rows_.at(row).summary) --unread_;
    CountName(rows_.at(row).host, rows_.at(row).fileName, -1, reshown);
    rows_.remove(row);
    index_.remove(path);
    Reindex(row);
    endRemoveRows();
    Reshow(reshown);
    // Removing the last unread row completes the reading too. This is also said when the removed
    // row had been read and no other is waiting, so a receiver may hear it more than once.
    if (unread_ == 0) emit AllRead();
}

void SessionListModel::Keep(const QStringList& keep) {
    const QSet<QString> kept(keep.begin(), keep.end());
    // Each run of rows that go is removed at once, from the last: a folder of thousands
    // gone costs one removal, not one per row.
    bool removed = false;
    QSet<QString> reshown;
    // Goes from the end so that the numbers of rows still to be judged stay true. Of rows 0 to 5
    // with 0 and 3 kept, 4 to 5 go first, then 1 to 2.
    for (int last = static_cast<int>(rows_.size()) - 1; last >= 0;) {
        if (kept.contains(rows_.at(last).path)) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && !kept.contains(rows_.at(first - 1).path)) --first;
        beginRemoveRows({}, first, last);
        for (int row = first; row <= last; ++row) {
            if (!rows_.at(row).summary) --unread_;
            CountName(rows_.at(row).host, rows_.at(row).fileName, -1, reshown);
            index_.remove(rows_.at(row).path);
        }
        rows_.remove(first, last - first + 1);
        Reindex(first);
        endRemoveRows();
        removed = true;
        last = first - 1;
    }
    Reshow(reshown);
    if (removed && unread_ == 0) emit AllRead();
}

// Sets row.host without touching the counts: a caller that may change a counted row's host must
// take the old name out and put the new one in, as Take does.
void SessionListModel::MakeTextKeys(Row& row) const {
    const bool named = row.summary && !row.summary->name.isEmpty();
    row.host = named ? row.summary->name : BaseName(row.fileName);
    // One host's rows by their files ("bbs" before "bbs copy"), whether or not their
    // files' names show.
    row.textKeys[HOST] = (named ? NaturalKey(row.host) : row.fileKey) + QChar(0) + row.fileKey;
    // Display gives nothing for a row without a readable summary, so its keys are empty and such
    // rows sort together.
    for (int column = NUMBER; column <= PORT; ++column)
        row.textKeys[column] = NaturalKey(Display(row, column).toString());
}

// Adds delta to both counts and notes the host when a count crosses between one and several. A
// second "bbs" (1 to 2) changes how the first one shows; a third (2 to 3) changes neither; going
// back from 2 to 1 notes it again.
void SessionListModel::CountName(const QString& host, const QString& fileName, int delta,
                                 QSet<QString>& reshown) {
    // A row shows its file beside its host once another row has its host's name, and
    // its whole path once another has its file's name too.
    auto count = [&](QHash<QString, int>& counts, const QString& key) {
        int& n = counts[key];
        const bool shared = n > 1;
        n += delta;
        if (shared != (n > 1)) reshown.insert(host);
        // Drops names no row has any more, so the table does not grow with sessions long gone.
        if (n <= 0) counts.remove(key);
    };
    count(hostCount_, host);
    count(fileCount_, FileKey(host, fileName));
}

// One pass over the rows serves all the names gathered, which is why callers collect them first.
// Call it only when no insertion or removal is open.
void SessionListModel::Reshow(const QSet<QString>& names) {
    if (names.isEmpty()) return;
    for (int i = 0; i < rows_.size(); ++i)
        if (names.contains(rows_.at(i).host)) emit dataChanged(index(i, HOST), index(i, HOST));
}

// Rows before `from` have not moved, so only the later ones get new numbers.
void SessionListModel::Reindex(int from) {
    for (int i = from; i < rows_.size(); ++i) index_[rows_.at(i).path] = i;
}

// Puts a summary into its row and says whether anything changed. It emits nothing: the callers
// signal the row, call Reshow and judge AllRead, so a batch can do each once.
bool SessionListModel::Take(int row, const SessionSummary& summary, bool* wasUnread,
                            QSet<QString>& reshown) {
    Row& r = rows_[row];
    *wasUnread = !r.summary;
    // The unread test comes first because there is no summary to compare with yet.
    if (!*wasUnread && *r.summary == summary) return false;
    // A copy, since MakeTextKeys overwrites the row's host and the old name must still be counted
    // out.
    const QString host = r.host;
    r.summary = summary;
    MakeTextKeys(r);
    // Counted again only under a name of its own: most summaries read again keep theirs.
    if (r.host != host) {
        CountName(host, r.fileName, -1, reshown);
        CountName(r.host, r.fileName, 1, reshown);
    }
    // A summary that says the file is unreadable counts as read as well: the row has its answer.
    if (*wasUnread) --unread_;
    return true;
}

void SessionListModel::SetSummary(const QString& path, const SessionSummary& summary) {
    const int row = RowOf(path);
    bool wasUnread = false;
    QSet<QString> reshown;
    // A summary may come for a session removed meanwhile; it is dropped.
    if (row < 0 || !Take(row, summary, &wasUnread, reshown)) return;
    emit dataChanged(index(row, 0), index(row, COLUMNS - 1));
    Reshow(reshown);
    if (wasUnread && unread_ == 0) emit AllRead();
}

// Takes in the whole batch before the first signal, so the row numbers gathered stay true. Changed
// rows 4, 2, 3, 7 are sorted and signalled as 2 to 4 and 7, two signals instead of four.
void SessionListModel::SetSummaries(const SummaryBatch& batch) {
    QList<int> changed;
    QSet<QString> reshown;
    // Set when some row got its first summary, so that reading known files again does not repeat
    // AllRead.
    bool read = false;
    for (const SummaryRead& r : batch) {
        const int row = RowOf(r.path);
        bool wasUnread = false;
        if (row < 0 || !Take(row, r.summary, &wasUnread, reshown)) continue;
        changed << row;
        read = read || wasUnread;
    }
    std::sort(changed.begin(), changed.end());
    for (qsizetype i = 0; i < changed.size();) {
        qsizetype end = i + 1;
        while (end < changed.size() && changed[end] == changed[end - 1] + 1) ++end;
        emit dataChanged(index(changed[i], 0), index(changed[end - 1], COLUMNS - 1));
        i = end;
    }
    Reshow(reshown);
    if (read && unread_ == 0) emit AllRead();
}

void SessionListModel::SetOutcome(const QString& path, const RunOutcome& outcome) {
    const int row = RowOf(path);
    if (row < 0 || rows_.at(row).outcome == outcome) return;
    rows_[row].outcome = outcome;
    // The whole row is signalled, because the outcome feeds more than one column and their
    // tooltips.
    emit dataChanged(index(row, 0), index(row, COLUMNS - 1));
}

QStringList SessionListModel::Paths() const {
    QStringList paths;
    paths.reserve(rows_.size());
    for (const Row& row : rows_) paths << row.path;
    return paths;
}

// -1 stands for a path not in the list; callers test for a negative row before they use it.
int SessionListModel::RowOf(const QString& path) const { return index_.value(path, -1); }

// Empty both for a path not in the list and for a row still unread.
std::optional<SessionSummary> SessionListModel::SummaryOf(const QString& path) const {
    const int row = RowOf(path);
    return row < 0 ? std::nullopt : rows_.at(row).summary;
}

// A path not in the list gives the same outcome as a session never run.
RunOutcome SessionListModel::OutcomeOf(const QString& path) const {
    const int row = RowOf(path);
    return row < 0 ? RunOutcome{} : rows_.at(row).outcome;
}
