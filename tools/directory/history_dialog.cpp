/*
 * Shows one session's runs in a sortable table and exports them. The constructor builds the
 * widgets, connects to the keeper and asks it to load; the answer comes back later as Loaded, and
 * Take then fills the model, the line of text under the table and the state of the export button.
 * A Changed signal for the same session asks for another load, so a new run reaches the table by
 * the same path as the first ones. Export works from the runs the model already holds and does not
 * read the history again.
 */
#include "tools/directory/history_dialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

#include "tools/directory/history_csv.h"
#include "tools/directory/history_keeper.h"
#include "tools/directory/history_model.h"
#include "tools/directory/plain_box.h"

HistoryDialog::HistoryDialog(const QString& session, const QString& host, HistoryKeeper* keeper,
                             QWidget* parent)
    : QDialog(parent),
      session_(session),
      host_(host),
      keeper_(keeper),
      model_(new HistoryModel(this)) {
    // The dialog deletes itself once closed, so a caller must not use its pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("History of %1").arg(host));
    setAccessibleName(tr("History"));
    auto* layout = new QVBoxLayout(this);

    auto* heading = new QLabel(this);
    heading->setTextFormat(Qt::PlainText);
    heading->setText(host + QLatin1Char('\n') + session);
    heading->setAccessibleName(heading->text());
    heading->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(heading);

    view_ = new QTableView(this);
    view_->setModel(model_);
    view_->setAccessibleName(tr("Runs"));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next widget instead of stepping through the cells, so the keyboard can
    // leave the table.
    view_->setTabKeyNavigation(false);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    view_->setCornerButtonEnabled(false);
    view_->setSortingEnabled(true);
    // With sorting enabled, the header's indicator drives HistoryModel::sort. Started, descending,
    // is also what the model begins with, so the arrow and the rows agree from the start.
    view_->horizontalHeader()->setSortIndicator(HistoryModel::STARTED, Qt::DescendingOrder);
    // Widths from the font, not from the rows: a history at its bound is not measured.
    const QFontMetrics metrics = fontMetrics();
    const int date = metrics.horizontalAdvance(QStringLiteral("00/00/0000 00:00:00  "));
    view_->setColumnWidth(HistoryModel::STARTED, date);
    view_->setColumnWidth(HistoryModel::ENDED, date);
    view_->horizontalHeader()->setSectionResizeMode(HistoryModel::OUTCOME, QHeaderView::Stretch);
    view_->setColumnWidth(HistoryModel::CALL_TIME,
                          metrics.horizontalAdvance(QStringLiteral("  Call time  ")));
    layout->addWidget(view_, 1);

    count_ = new QLabel(tr("Reading the history…"), this);
    count_->setTextFormat(Qt::PlainText);
    count_->setAccessibleName(count_->text());
    layout->addWidget(count_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    export_ = buttons->addButton(tr("&Export as CSV…"), QDialogButtonBox::ActionRole);
    export_->setAccessibleName(tr("Export as CSV"));
    // Stays off until Take has received at least one run.
    export_->setEnabled(false);
    buttons->button(QDialogButtonBox::Close)->setAccessibleName(tr("Close"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(export_, &QPushButton::clicked, this, &HistoryDialog::Export);

    // Connected before the first Load. The keeper emits both signals on its own thread, so they
    // reach this dialog queued, through its event loop.
    connect(keeper_, &HistoryKeeper::Loaded, this, &HistoryDialog::Take);
    connect(keeper_, &HistoryKeeper::Changed, this, [this](const QString& changed) {
        if (changed == session_) keeper_->Load(session_);
    });
    keeper_->Load(session_);

    resize(metrics.averageCharWidth() * 110, metrics.lineSpacing() * 24);
    view_->setFocus(Qt::OtherFocusReason);
}

void HistoryDialog::Take(const QString& session, const directory::History& history) {
    // The keeper reports loads of any session to all its listeners, so answers meant for another
    // dialog are dropped here.
    if (session != session_) return;
    model_->SetRuns(history.runs);
    // Setting the runs resets the model, which clears the view's current cell; the first row is
    // made current again so that the arrow keys have a place to start.
    if (!view_->currentIndex().isValid() && model_->rowCount() > 0)
        view_->setCurrentIndex(model_->index(0, 0));
    const auto runs = history.runs.size();
    // The sentence is built in pieces and closed with a full stop below: 3 runs and 1 damaged
    // line, under the bound, give "3 runs, the newest first; a damaged line of the history file is
    // left out."
    QString text = runs == 0   ? tr("No runs yet: Dial the session to make one")
                   : runs == 1 ? tr("1 run")
                               : tr("%1 runs, the newest first").arg(runs);
    if (runs >= directory::HISTORY_RUNS)
        text += tr("; the newest %1 are kept, older ones go").arg(directory::HISTORY_RUNS);
    if (history.passedOver == 1)
        text += tr("; a damaged line of the history file is left out");
    else if (history.passedOver > 1)
        text += tr("; %1 damaged lines of the history file are left out").arg(history.passedOver);
    count_->setText(text + QLatin1Char('.'));
    count_->setAccessibleName(count_->text());
    export_->setEnabled(!history.runs.isEmpty());
    emit Shown();
}

void HistoryDialog::Export() {
    // A session file office.ini suggests "office history.csv" in the home folder.
    const QString suggested =
        QDir::home().filePath(tr("%1 history.csv").arg(QFileInfo(session_).completeBaseName()));
    const QString path = QFileDialog::getSaveFileName(this, tr("Export the history"), suggested,
                                                      tr("CSV files (*.csv);;All files (*)"));
    if (path.isEmpty()) return;
    QSaveFile file(path);
    // Runs() is in the history's own order, so sorting the table does not change the exported
    // file.
    const QByteArray csv = directory::HistoryCsv(model_->Runs());
    // The order matters: commit() runs only after every byte was accepted, and only it puts the
    // new file in place of an old one. A failure before that leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
        directory::Warn(
            this, tr("Export the history"),
            tr("The history was not exported to %1: %2.").arg(path, file.errorString()));
        return;
    }
    count_->setText(tr("Exported to %1.").arg(path));
    count_->setAccessibleName(count_->text());
}
