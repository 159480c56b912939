#include "tools/directory/directory_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "tools/directory/dialer_run.h"
#include "tools/directory/focus_row_delegate.h"
#include "tools/directory/folder_opener.h"
#include "tools/directory/history_dialog.h"
#include "tools/directory/native_names.h"
#include "tools/directory/plain_box.h"
#include "tools/directory/session_copy.h"
#include "tools/directory/session_list_model.h"
#include "tools/directory/session_port.h"
#include "tools/directory/session_sync.h"
#include "tools/editor/session_editor.h"

namespace {

QString FileList(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) names << QFileInfo(path).fileName();
    return names.join(QStringLiteral(", "));
}

// A folder under the home folder as the user knows it: "~/.local/share/velmora/sessions".
QString ShortPath(const QString& path) {
    // The slash is part of the test, so that with the home folder /home/ann the path /home/anna/x
    // is left whole instead of becoming "~a/x".
    const QString home = QDir::homePath();
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

}   // namespace

DirectoryWindow::DirectoryWindow(QWidget* parent)
    : QMainWindow(parent),
      model_(new SessionListModel(this)),
      proxy_(new QSortFilterProxyModel(this)),
      sync_(new SessionSync(model_, this)),
      opener_(new FolderOpener(this)),
      queue_(new DialQueue([this](const QString& path) { return PortKeyOf(path); },
                           [this](const QString& port) { return PortHeldByARun(port); }, this)) {
    setWindowTitle(tr("Velmora Dialing Directory"));
    setAccessibleName(windowTitle());

    model_->ShowQueue(queue_);
    proxy_->setSourceModel(model_);
    proxy_->setSortRole(SessionListModel::SortRole);
    proxy_->setFilterKeyColumn(-1);
    proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);

    BuildActions();
    BuildMenus();
    BuildCentre();

    connect(sync_, &SessionSync::Listed, this, &DirectoryWindow::Listed);
    connect(opener_, &FolderOpener::Failed, this, &DirectoryWindow::FolderNotOpened);
    connect(sync_, &SessionSync::Read, this, &DirectoryWindow::UpdateActions);
    connect(sync_, &SessionSync::StateNotKept, this, [this](const QString& why) {
        statusBar()->showMessage(tr("The directory's state cannot be kept in %1: %2")
                                     .arg(directory::StateFolder(), why));
    });
    // Every summary read completes a run of the history that waits for its call time.
    connect(sync_, &SessionSync::Read, this, [this](const QStringList& paths) {
        for (const QString& path : paths)
            if (const auto summary = model_->SummaryOf(path)) history_.SummaryRead(path, *summary);
    });
    connect(&history_, &HistoryKeeper::NotWritten, this,
            [this](const QString& path, const QString& why) {
                statusBar()->showMessage(tr("The run of %1 could not be kept in its history: %2")
                                             .arg(QFileInfo(path).fileName(), why));
            });
    connect(model_, &QAbstractItemModel::rowsInserted, this, &DirectoryWindow::UpdatePage);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, &DirectoryWindow::UpdatePage);
    // A row that goes leaves the queue; a run of its file goes on.
    connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) {
                for (int row = first; row <= last; ++row) queue_->Untag(model_->PathAt(row));
            });
    connect(queue_, &DialQueue::Changed, this, &DirectoryWindow::QueueChanged);
    connect(queue_, &DialQueue::DialWanted, this, &DirectoryWindow::StartRun);
    connect(queue_, &DialQueue::QuitWanted, this, [this](const QString& path) {
        if (DialerRun* run = runs_.value(path)) run->Quit();
    });
    connect(queue_, &DialQueue::Ended, this, &DirectoryWindow::QueueEnded);
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, &DirectoryWindow::UpdatePage);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, &DirectoryWindow::UpdatePage);
    connect(proxy_, &QAbstractItemModel::modelReset, this, &DirectoryWindow::UpdatePage);
    // The columns fit their texts once the files are read, and again after each change
    // of a row (a name edited, a figure grown): many changes at once are fitted once.
    fit_.setSingleShot(true);
    fit_.setInterval(0);
    connect(&fit_, &QTimer::timeout, this, &DirectoryWindow::FitColumns);
    connect(model_, &SessionListModel::AllRead, &fit_, qOverload<>(&QTimer::start));
    connect(model_, &QAbstractItemModel::dataChanged, &fit_, qOverload<>(&QTimer::start));

    // Room for the columns and a reason in the desktop's own font, thirty lines down.
    const QFontMetrics metrics = fontMetrics();
    QSize size(metrics.averageCharWidth() * 160, metrics.lineSpacing() * 30);
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);

    sync_->Refresh();
    // The list takes the keys from the start (Enter dials); an empty one offers New.
    if (model_->rowCount() > 0) view_->setFocus(Qt::OtherFocusReason);
}

DirectoryWindow::~DirectoryWindow() = default;

void DirectoryWindow::BuildActions() {
    auto make = [this](const QString& text, const QString& icon, const QString& tip,
                       QKeySequence key, void (DirectoryWindow::*slot)()) {
        auto* action = new QAction(text, this);
        icons_.append({action, icon});
        action->setToolTip(tip);
        action->setStatusTip(tip);
        if (!key.isEmpty()) action->setShortcut(key);
        if (slot) connect(action, &QAction::triggered, this, slot);
        return action;
    };
    dial_ = make(tr("&Dial"), QStringLiteral("call-start"), tr("Dial the selected session"), {},
                 &DirectoryWindow::Dial);
    dial_->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    show_ = make(tr("&Show the Call"), QStringLiteral("window-restore"),
                 tr("Bring the dialer's status window of the selected call back"),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &DirectoryWindow::ShowCall);
    hangUp_ = make(tr("&Hang Up"), QStringLiteral("call-stop"),
                   tr("End the selected call, as the dialer's Quit button does"),
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), &DirectoryWindow::HangUp);
    // Only in the table: Escape in the filter clears the filter.
    cancel_ = new QAction(tr("Cancel the Dial"), this);
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    cancel_->setShortcutContext(Qt::WidgetShortcut);
    connect(cancel_, &QAction::triggered, this, &DirectoryWindow::CancelDial);
    new_ = make(tr("&New…"), QStringLiteral("document-new"), tr("Make a new session"),
                QKeySequence::New, &DirectoryWindow::NewSession);
    edit_ = make(tr("&Edit…"), QStringLiteral("document-edit"), tr("Edit the selected session"),
                 QKeySequence(Qt::CTRL | Qt::Key_E), &DirectoryWindow::EditSession);
    duplicate_ = make(tr("D&uplicate"), QStringLiteral("edit-copy"),
                      tr("Make a copy of the selected session, with no calls counted"),
                      QKeySequence(Qt::CTRL | Qt::Key_D), &DirectoryWindow::Duplicate);
    historyAction_ = make(tr("&History…"), QStringLiteral("document-open-recent"),
                          tr("Show the runs of the selected session, and export them"),
                          QKeySequence(Qt::CTRL | Qt::Key_H), &DirectoryWindow::ShowHistory);
    delete_ = make(tr("De&lete…"), QStringLiteral("edit-delete"),
                   tr("Move the selected session's file to the trash"), QKeySequence::Delete,
                   &DirectoryWindow::Delete);
    remove_ = make(tr("&Remove from the List"), QStringLiteral("list-remove"),
                   tr("Stop listing the selected file; the file stays where it is"), {},
                   &DirectoryWindow::RemoveFromList);
    add_ = make(tr("&Add a File…"), QStringLiteral("list-add"),
                tr("List a session file you already have"), QKeySequence::Open,
                &DirectoryWindow::AddFiles);
    openFolder_ =
        make(tr("Open the Sessions &Folder"), QStringLiteral("folder-open"),
             tr("Show the sessions folder in the file manager"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), &DirectoryWindow::OpenFolder);
    refresh_ = make(tr("Re&fresh"), QStringLiteral("view-refresh"),
                    tr("Read the session files again"), QKeySequence::Refresh, nullptr);
    connect(refresh_, &QAction::triggered, sync_, &SessionSync::ReadAgain);
    findAction_ = new QAction(tr("&Filter"), this);
    findAction_->setShortcut(QKeySequence::Find);
    connect(findAction_, &QAction::triggered, this, [this] {
        filter_->setFocus(Qt::ShortcutFocusReason);
        filter_->selectAll();
    });
    quit_ = make(tr("&Quit"), QStringLiteral("application-exit"), tr("Close the directory"),
                 QKeySequence::Quit, nullptr);
    connect(quit_, &QAction::triggered, this, &QWidget::close);
    about_ = make(tr("&About"), QStringLiteral("help-about"), tr("About the directory"), {},
                  &DirectoryWindow::About);

    tag_ = make(tr("&Tag for the Queue"), QStringLiteral("checkbox"),
                tr("Put the selected session into the dial queue, or take it out"),
                QKeySequence(Qt::Key_Space), &DirectoryWindow::ToggleTag);
    // Space is the list's (eventFilter): in the filter it is a space, and in the list it
    // tags once, whichever cell is current (the check box's own Space would tag again).
    tag_->setShortcutContext(Qt::WidgetShortcut);
    dialQueue_ = make(tr("Dial the &Queue"), QStringLiteral("call-start"),
                      tr("Dial the tagged sessions in turn until one connects"),
                      QKeySequence(Qt::CTRL | Qt::Key_Return), nullptr);
    connect(dialQueue_, &QAction::triggered, queue_, &DialQueue::Start);
    stopQueue_ = make(tr("&Stop the Queue"), QStringLiteral("process-stop"),
                      tr("End the queue now, and quit the dialer it runs"),
                      QKeySequence(Qt::Key_Escape), nullptr);
    connect(stopQueue_, &QAction::triggered, queue_, &DialQueue::Stop);
    clearQueue_ = make(tr("&Clear the Queue"), QStringLiteral("edit-clear"),
                       tr("Take every session out of the dial queue"), {}, nullptr);
    connect(clearQueue_, &QAction::triggered, queue_, &DialQueue::Clear);
}

void DirectoryWindow::BuildMenus() {
    menuBar()->setAccessibleName(tr("Menu"));
    QMenu* session = menuBar()->addMenu(tr("&Session"));
    session->addActions({dial_, show_, hangUp_});
    session->addSeparator();
    session->addActions({new_, edit_, duplicate_, historyAction_, delete_, remove_});
    session->addSeparator();
    session->addActions({add_, openFolder_});
    session->addSeparator();
    session->addAction(quit_);
    QMenu* queue = menuBar()->addMenu(tr("&Queue"));
    queue->addActions({tag_, dialQueue_, stopQueue_, clearQueue_});
    QMenu* view = menuBar()->addMenu(tr("&View"));
    view->addActions({findAction_, refresh_});
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->addAction(about_);

    tools_ = addToolBar(tr("Session actions"));
    QToolBar* tools = tools_;
    tools->setObjectName(QStringLiteral("sessions toolbar"));
    tools->setAccessibleName(tr("Session actions"));
    // Words, which say more than the theme's icons and take no icon theme to draw.
    tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tools->addActions({dial_, show_, hangUp_, new_, edit_, duplicate_, historyAction_, delete_});
    tools->addSeparator();
    tools->addActions({dialQueue_, stopQueue_});
    tools->addSeparator();
    tools->addAction(add_);
    // The button that shows the actions a narrow window has no room for.
    if (auto* more = tools->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(tr("More actions"));
    // A toolbar's buttons take no focus by default: Tab would never reach them, and a user
    // of the keyboard alone would know them only from the menu.
    buttonFrame_ = new QFocusFrame(tools);
    for (QToolButton* button : tools->findChildren<QToolButton*>()) {
        button->setFocusPolicy(Qt::TabFocus);
        button->installEventFilter(this);
    }
}

void DirectoryWindow::BuildCentre() {
    auto* centre = new QWidget(this);
    auto* layout = new QVBoxLayout(centre);

    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(tr("F&ilter:"), centre);
    filter_ = new QLineEdit(centre);
    filter_->setPlaceholderText(tr("host, number, port or outcome"));
    filter_->setAccessibleName(tr("Filter"));
    filter_->setAccessibleDescription(
        tr("Shows only the sessions whose row holds this text; Escape clears it"));
    filter_->installEventFilter(this);
    for (auto* clear : filter_->findChildren<QToolButton*>())
        clear->setAccessibleName(tr("Clear the filter"));
    filterLabel->setBuddy(filter_);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(filter_, 1);
    layout->addLayout(filterRow);
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
        proxy_->setFilterFixedString(text);
        if (!view_->currentIndex().isValid() && proxy_->rowCount() > 0)
            view_->setCurrentIndex(proxy_->index(0, 0));
        UpdatePage();
    });

    view_ = new QTableView(centre);
    view_->setModel(proxy_);
    view_->setAccessibleName(tr("Sessions"));
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSortingEnabled(true);
    view_->sortByColumn(SessionListModel::HOST, Qt::AscendingOrder);
    view_->setTabKeyNavigation(false);
    view_->setWordWrap(false);
    view_->setItemDelegate(new FocusRowDelegate(view_));
    view_->verticalHeader()->hide();
    // It would select all, and a row is selected alone.
    view_->setCornerButtonEnabled(false);
    // The last run's reason takes what room is left; its whole text is its tooltip.
    view_->horizontalHeader()->setSectionResizeMode(SessionListModel::LAST_RUN,
                                                    QHeaderView::Stretch);
    view_->horizontalHeader()->setResizeContentsPrecision(50);
    view_->setContextMenuPolicy(Qt::ActionsContextMenu);
    view_->installEventFilter(this);
    view_->addActions(
        {dial_, show_, hangUp_, tag_, edit_, duplicate_, historyAction_, delete_, remove_});
    view_->addAction(cancel_);
    connect(view_, &QAbstractItemView::activated, this, &DirectoryWindow::Dial);
    connect(view_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &DirectoryWindow::FollowSelection);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &DirectoryWindow::FollowSelection);
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        // The last run's and the queue's widths are the window's own.
        if (!fitting_ && column != SessionListModel::LAST_RUN && column != SessionListModel::QUEUE)
            userSized_.insert(column);
    });

    emptyPage_ = new QWidget(centre);
    auto* emptyLayout = new QVBoxLayout(emptyPage_);
    emptyText_ = new QLabel(emptyPage_);
    emptyText_->setWordWrap(true);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emptyNew_ = new QPushButton(tr("&New Session…"), emptyPage_);
    emptyNew_->setAccessibleName(tr("New session"));
    emptyAdd_ = new QPushButton(tr("&Add a File…"), emptyPage_);
    emptyAdd_->setAccessibleName(tr("Add a file"));
    // Enter presses the focused one, as Space does.
    emptyNew_->setAutoDefault(true);
    emptyAdd_->setAutoDefault(true);
    connect(emptyNew_, &QPushButton::clicked, new_, &QAction::trigger);
    connect(emptyAdd_, &QPushButton::clicked, add_, &QAction::trigger);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(emptyNew_);
    buttons->addWidget(emptyAdd_);
    buttons->addStretch(1);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(emptyText_);
    emptyLayout->addLayout(buttons);
    emptyLayout->addStretch(2);

    stack_ = new QStackedWidget(centre);
    stack_->addWidget(view_);
    stack_->addWidget(emptyPage_);
    layout->addWidget(stack_, 1);
    setCentralWidget(centre);
    statusBar()->setSizeGripEnabled(false);
    count_ = new QLabel(this);
    statusBar()->addPermanentWidget(count_);
    // Tab goes as the window reads: the toolbar's buttons, the filter, the list (or the
    // empty list's buttons), and round again.
    QWidget* previous = nullptr;
    for (QAction* action : tools_->actions()) {
        QWidget* button = tools_->widgetForAction(action);
        if (!qobject_cast<QToolButton*>(button)) continue;
        if (previous) setTabOrder(previous, button);
        previous = button;
    }
    if (auto* more = tools_->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
        if (previous) setTabOrder(previous, more);
        previous = more;
    }
    if (previous) setTabOrder(previous, filter_);
    setTabOrder(filter_, view_);
    setTabOrder(view_, emptyNew_);
    setTabOrder(emptyNew_, emptyAdd_);
}

// The two buttons copy their icons from actions, so they come after the loop that sets those.
void DirectoryWindow::LoadIcons() {
    setWindowIcon(QIcon::fromTheme(QStringLiteral("velmora-dialer")));
    for (const auto& [action, name] : std::as_const(icons_))
        action->setIcon(QIcon::fromTheme(name));
    emptyNew_->setIcon(new_->icon());
    emptyAdd_->setIcon(add_->icon());
}

bool DirectoryWindow::event(QEvent* event) {
    // The icon theme takes longer to read than the rest of the window takes to draw: the
    // icons come once the window is on the screen.
    if (event->type() == QEvent::Paint && !iconsLoaded_) {
        // Set before the timer is started, so that further paint events before LoadIcons runs do
        // not queue it again. The zero timer lets the current paint finish first.
        iconsLoaded_ = true;
        QTimer::singleShot(0, this, &DirectoryWindow::LoadIcons);
    }
    return QMainWindow::event(event);
}

bool DirectoryWindow::eventFilter(QObject* watched, QEvent* event) {
    // The style draws no mark on a toolbar button that has the focus: a frame about it
    // shows where Tab has gone.
    if (auto* button = qobject_cast<QToolButton*>(watched);
        button && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        buttonFrame_->setWidget(event->type() == QEvent::FocusIn ? button : nullptr);
    // Enter on a toolbar button that has the focus presses it, as Space does, rather than
    // dial the selected row through Dial's key.
    if (auto* button = qobject_cast<QToolButton*>(watched);
        button &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            event->accept();
            if (event->type() == QEvent::KeyPress) button->animateClick();
            return true;
        }
    }
    if (watched == view_ &&
        (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            if (event->type() == QEvent::KeyPress) ToggleTag();
            event->accept();
            return true;
        }
    }
    // Down or Page Down in the filter goes on into the list, as in a file chooser; Escape
    // clears it.
    if (watched == filter_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape && !filter_->text().isEmpty()) {
            filter_->clear();
            return true;
        }
        if ((key == Qt::Key_Down || key == Qt::Key_PageDown) && proxy_->rowCount() > 0) {
            view_->setFocus(Qt::TabFocusReason);
            if (!view_->currentIndex().isValid()) view_->setCurrentIndex(proxy_->index(0, 0));
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void DirectoryWindow::FitColumns() {
    // While files are still being read the widths would only jump; the last read fits.
    if (model_->Unread() > 0) return;
    // The last run keeps what room is left (resizing it to its contents too would end its
    // stretch). A long name is cut, with its whole text in the tooltip, rather than push
    // the figures out of sight. A column the user has sized keeps the user's width; the
    // queue's, once fitted, only grows (QueueChanged), so that the columns do not move at
    // each step of a queue.
    const int widest = fontMetrics().averageCharWidth() * 32;
    fitting_ = true;
    for (int column = 0; column < SessionListModel::LAST_RUN; ++column) {
        if (userSized_.contains(column)) continue;
        const int before = view_->columnWidth(column);
        view_->resizeColumnToContents(column);
        int width = std::min(view_->columnWidth(column), widest);
        if (column == SessionListModel::QUEUE && fitted_) width = std::max(width, before);
        // A call's date and time come with a run, after the rows were measured: the
        // column has room for one from the start.
        if (column == SessionListModel::LAST_CALL) width = std::max(width, CallWidth());
        view_->setColumnWidth(column, width);
    }
    fitted_ = true;
    fitting_ = false;
}

int DirectoryWindow::CallWidth() const {
    const QString call =
        QLocale().toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59)), QLocale::ShortFormat);
    const QFontMetrics cells = view_->fontMetrics();
    return cells.horizontalAdvance(call) + cells.averageCharWidth() * 2;
}

QModelIndex DirectoryWindow::ActedRow() const {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.constFirst();
}

void DirectoryWindow::FollowSelection() {
    // A screen reader selects a row through the accessibility interface, which moves the
    // selection and leaves the current row where it was; the keys go on from the row
    // selected. A filter that hid the selected row leaves none selected: the current row
    // is then the one acted on, selected as such.
    QItemSelectionModel* selection = view_->selectionModel();
    const QModelIndex acted = ActedRow();
    const QModelIndex current = view_->currentIndex();
    if (!acted.isValid() && current.isValid()) {
        // Once the change is over: a selection made anew (a screen reader's) clears the
        // old one first.
        QTimer::singleShot(0, this, [this] {
            const QModelIndex now = view_->currentIndex();
            if (!ActedRow().isValid() && now.isValid())
                view_->selectionModel()->select(
                    now, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        });
    }
    if (acted.isValid() && acted.row() != current.row())
        selection->setCurrentIndex(acted.siblingAtColumn(std::max(current.column(), 0)),
                                   QItemSelectionModel::NoUpdate);
    UpdateActions();
}

void DirectoryWindow::Listed() {
    if (!selectWhenListed_.isEmpty() && model_->RowOf(selectWhenListed_) >= 0) {
        Select(selectWhenListed_);
        selectWhenListed_.clear();
    }
    UpdatePage();
}

QString DirectoryWindow::ActedPath() const {
    const QModelIndex acted = ActedRow();
    return acted.isValid() ? acted.data(SessionListModel::PathRole).toString() : QString();
}

// A row that exists in the model but has no place in the proxy is hidden by the filter. Clearing
// the filter updates the proxy at once through textChanged, so the second call finds the row and
// the recursion ends. A path that is not listed changes nothing.
void DirectoryWindow::Select(const QString& path) {
    const int row = model_->RowOf(path);
    if (row < 0) return;
    const QModelIndex index = proxy_->mapFromSource(model_->index(row, 0));
    if (!index.isValid()) {
        filter_->clear();
        return Select(path);
    }
    view_->setCurrentIndex(index);
    view_->scrollTo(index);
    view_->setFocus(Qt::OtherFocusReason);
}

void DirectoryWindow::AddAndSelect(const QString& path) {
    selectWhenListed_ = QFileInfo(path).absoluteFilePath();
    sync_->Add({path});
}

void DirectoryWindow::UpdateActions() {
    const QString path = ActedPath();
    const bool any = !path.isEmpty();
    const bool running = sync_->Running(path);
    const auto summary = model_->SummaryOf(path);
    const bool readable = summary && summary->readable;
    // A name that is not text cannot be handed to the dialer, the editor or the trash; its
    // copy has a name of text.
    const bool named = directory::NameIsText(path);
    dial_->setEnabled(any && named && !running && (!summary || readable));
    const DialerRun* run = ActedRun();
    show_->setEnabled(run && run->CanShow());
    hangUp_->setEnabled(run != nullptr);
    // While the queue runs, Escape is its Stop (which ends its dialer with its Quit).
    cancel_->setEnabled(run && run->StillDialling() && !queue_->Running());
    edit_->setEnabled(any && named && readable);
    duplicate_->setEnabled(any && readable);
    historyAction_->setEnabled(any);
    delete_->setEnabled(any && named && !running && QFileInfo::exists(path));
    remove_->setEnabled(any && !directory::InSessionsFolder(path));
    tag_->setEnabled(any && (queue_->PlaceOf(path) > 0 || PortKeyOf(path)));
    dialQueue_->setEnabled(!queue_->Running() && !queue_->Entries().isEmpty());
    stopQueue_->setEnabled(queue_->Running());
    // Not while it runs: a clear would end the dialer it runs too, which is Stop's to do.
    clearQueue_->setEnabled(!queue_->Running() && !queue_->Entries().isEmpty());
}

// Chooses between three views: the welcome text with its two buttons when nothing is listed, a
// message quoting the filter when it hides all rows, and the table otherwise. It also renews the
// count, makes the first row current when none is, and ends by updating the actions.
void DirectoryWindow::UpdatePage() {
    const bool none = model_->rowCount() == 0;
    const bool hidden = !none && proxy_->rowCount() == 0;
    // What a screen reader says is the text, without its markup.
    auto setEmptyText = [this](const QString& html) {
        emptyText_->setText(html);
        emptyText_->setAccessibleName(QTextDocumentFragment::fromHtml(html).toPlainText());
    };
    if (none) {
        setEmptyText(
            tr("<p><b>No sessions yet.</b></p>"
               "<p>A session holds what the dialer needs to call a host: the modem's port, "
               "the number, and how to log in.</p>"
               "<p>Press <b>New</b> (%1) to make one, or <b>Add a File</b> (%2) to list a "
               "session file you already have.</p><p>New sessions are kept in %3.</p>")
                .arg(new_->shortcut().toString(QKeySequence::NativeText),
                     add_->shortcut().toString(QKeySequence::NativeText),
                     ShortPath(directory::SessionsFolder()).toHtmlEscaped()));
    } else if (hidden) {
        // The filter text is escaped because the label shows markup: typing <b> must appear as
        // typed.
        setEmptyText(tr("<p>No session matches “%1”.</p>").arg(filter_->text().toHtmlEscaped()));
    }
    // With 5 sessions and 2 matching the filter this gives "2 of 5 sessions"; with all 5 shown it
    // gives "5 sessions".
    const int rows = model_->rowCount(), shown = proxy_->rowCount();
    count_->setText(rows == 1       ? tr("1 session")
                    : rows == shown ? tr("%1 sessions").arg(rows)
                                    : tr("%1 of %2 sessions").arg(shown).arg(rows));
    count_->setAccessibleName(count_->text());
    emptyNew_->setVisible(none);
    emptyAdd_->setVisible(none);
    QWidget* page = none || hidden ? emptyPage_ : static_cast<QWidget*>(view_);
    if (stack_->currentWidget() != page) {
        // Read before the switch, because hiding the old page takes the focus from it. When the
        // list becomes empty the New button gets the focus, unless the user is typing in the
        // filter, who must not be interrupted.
        const bool hadFocus = stack_->currentWidget() && stack_->currentWidget()->hasFocus();
        stack_->setCurrentWidget(page);
        if (hadFocus || (none && !filter_->hasFocus())) (none ? emptyNew_ : page)->setFocus();
    }
    if (!view_->currentIndex().isValid() && proxy_->rowCount() > 0)
        view_->setCurrentIndex(proxy_->index(0, 0));
    UpdateActions();
}

void DirectoryWindow::Dial() {
    const QString path = ActedPath();
    if (path.isEmpty() || !dial_->isEnabled()) return;
    statusBar()->showMessage(DiallingText(path));
    StartRun(path);
}

void DirectoryWindow::StartRun(const QString& path) {
    if (runs_.contains(path)) return;
    auto* run = new DialerRun(path, this);
    runs_.insert(path, run);
    connect(run, &DialerRun::Finished, this, &DirectoryWindow::RunFinished);
    // The file's total call time before the run: what the dialer adds is the call's time.
    const auto summary = model_->SummaryOf(path);
    history_.Started(path, summary && summary->readable
                               ? std::optional<CallTime>(summary->totalTime)
                               : std::nullopt);
    connect(run, &DialerRun::CallStands, this, &DirectoryWindow::CallStands);
    connect(run, &DialerRun::Now, this, [this](const QString& session, const RunOutcome& now) {
        sync_->Follow(session, now.now);
        if (session == ActedPath()) UpdateActions();
        // The row says what the call does now: "Dialling" below it would not.
        if (statusBar()->currentMessage() == DiallingText(session)) statusBar()->clearMessage();
    });
    connect(run, &DialerRun::Refused, this, [this](const QString& session, const QString& text) {
        statusBar()->showMessage(tr("%1: %2").arg(QFileInfo(session).fileName(), text));
    });
    if (summary && summary->readable) {
        const SessionPort port = FindSessionPort(summary->port);
        if (port.present) run->WatchForCall(port.device);
    }
    sync_->MarkRunning(path);
    UpdateActions();
    run->Start();
}

void DirectoryWindow::RunFinished(const QString& path, const RunOutcome& outcome) {
    if (DialerRun* run = runs_.take(path)) run->deleteLater();
    history_.Ended(path, outcome);
    sync_->SetOutcome(path, outcome);
    statusBar()->showMessage(tr("%1: %2").arg(QFileInfo(path).fileName(), outcome.Text()));
    // After the run has gone from runs_: its port is free for the queue.
    queue_->RunEnded(path, outcome);
    UpdateActions();
}

QString DirectoryWindow::DiallingText(const QString& path) const {
    return tr("Dialling %1…").arg(QFileInfo(path).fileName());
}

DialerRun* DirectoryWindow::ActedRun() const { return runs_.value(ActedPath()); }

void DirectoryWindow::ShowCall() {
    if (DialerRun* run = ActedRun(); run && run->CanShow()) run->Show();
}

void DirectoryWindow::HangUp() {
    if (DialerRun* run = ActedRun()) {
        statusBar()->showMessage(tr("Hanging up %1…").arg(QFileInfo(run->Session()).fileName()));
        run->Quit();
    }
}

void DirectoryWindow::CancelDial() {
    // A call that has connected is no dial: Escape, pressed to leave something else,
    // never ends it.
    if (DialerRun* run = ActedRun(); run && run->StillDialling()) HangUp();
}

void DirectoryWindow::CallStands(const QString& path) {
    sync_->MarkConnected(path);
    statusBar()->showMessage(tr("%1: the call stands.").arg(QFileInfo(path).fileName()));
    queue_->CallStands(path);
}

std::optional<QString> DirectoryWindow::PortKeyOf(const QString& path) const {
    const auto summary = model_->SummaryOf(path);
    if (!summary || !summary->readable || !directory::NameIsText(path)) return std::nullopt;
    return FindSessionPort(summary->port).key;
}

bool DirectoryWindow::PortHeldByARun(const QString& port) const {
    for (auto it = runs_.keyBegin(); it != runs_.keyEnd(); ++it)
        if (PortKeyOf(*it) == port) return true;
    return false;
}

void DirectoryWindow::ToggleTag() {
    const QString path = ActedPath();
    if (path.isEmpty() || !tag_->isEnabled()) return;
    queue_->Toggle(path);
}

void DirectoryWindow::QueueChanged() {
    UpdateActions();
    // Room for "2, dialling" once it is said; never narrower again, so that the columns
    // do not move at each step.
    const int wanted =
        static_cast<const QAbstractItemView*>(view_)->sizeHintForColumn(SessionListModel::QUEUE);
    if (wanted > view_->columnWidth(SessionListModel::QUEUE))
        view_->setColumnWidth(SessionListModel::QUEUE, wanted);
    const QString name = QFileInfo(queue_->Current()).fileName();
    if (queue_->Now() == DialQueue::State::Dialling)
        statusBar()->showMessage(tr("Dial queue, round %1 of %2: dialling %3…")
                                     .arg(queue_->Round())
                                     .arg(DialQueue::ROUNDS)
                                     .arg(name));
    else if (queue_->Now() == DialQueue::State::Waiting)
        statusBar()->showMessage(tr("Dial queue, round %1 of %2: %3 waits until its port is free")
                                     .arg(queue_->Round())
                                     .arg(DialQueue::ROUNDS)
                                     .arg(name));
}

void DirectoryWindow::QueueEnded(DialQueue::End end, const QString& path) {
    const QString name = QFileInfo(path).fileName();
    switch (end) {
    case DialQueue::End::Connected:
        statusBar()->showMessage(tr("%1 answered: the dial queue has ended.").arg(name));
        break;
    case DialQueue::End::Stopped:
        statusBar()->showMessage(tr("The dial queue was stopped."));
        break;
    case DialQueue::End::Exhausted:
        statusBar()->showMessage(
            tr("No session of the dial queue answered in %1 rounds.").arg(queue_->Round()));
        break;
    case DialQueue::End::Halted:
        statusBar()->showMessage(
            tr("The dial queue has ended at %1: %2").arg(name, model_->OutcomeOf(path).Text()));
        break;
    }
}

void DirectoryWindow::NewSession() {
    if (!directory::MakeSessionsFolder()) {
        directory::Warn(
            this, tr("New session"),
            tr("The sessions folder %1 cannot be made.").arg(directory::SessionsFolder()));
        return;
    }
    auto* editor = new SessionEditor(QString(), directory::SessionsFolder(), this);
    connect(editor, &SessionEditor::Saved, this, &DirectoryWindow::AddAndSelect);
    editor->open();
}

void DirectoryWindow::EditSession() {
    const QString path = ActedPath();
    if (path.isEmpty()) return;
    auto* editor = new SessionEditor(path, directory::SessionsFolder(), this);
    connect(editor, &SessionEditor::Saved, this, [this, path](const QString& saved) {
        const QString absolute = QFileInfo(saved).absoluteFilePath();
        // Saved as a new file (the one opened had gone or changed): listed as New's is.
        if (absolute != QFileInfo(path).absoluteFilePath()) {
            AddAndSelect(saved);
            return;
        }
        sync_->Changed(absolute);
        sync_->Refresh();
    });
    editor->open();
}

void DirectoryWindow::Duplicate() {
    const QString path = ActedPath();
    if (path.isEmpty()) return;
    QString why;
    const QString copy = directory::DuplicateSession(path, &why);
    if (copy.isEmpty()) {
        directory::Warn(this, tr("Duplicate"), tr("No copy of %1 was made: %2.").arg(path, why));
        return;
    }
    selectWhenListed_ = copy;
    sync_->Refresh();
}

void DirectoryWindow::ShowHistory() {
    const QString path = ActedPath();
    if (path.isEmpty()) return;
    const QString host =
        view_->currentIndex().siblingAtColumn(SessionListModel::HOST).data().toString();
    (new HistoryDialog(path, host, &history_, this))->open();
}

void DirectoryWindow::Delete() {
    const QString path = ActedPath();
    if (path.isEmpty() || runs_.contains(path)) return;
    const QString name = ActedRow().siblingAtColumn(SessionListModel::HOST).data().toString();
    QMessageBox box(QMessageBox::Question, tr("Delete session"),
                    tr("Move the session “%1” to the trash?").arg(name), QMessageBox::NoButton,
                    this);
    box.setInformativeText(path);
    directory::MakePlain(box);
    QPushButton* trash = box.addButton(tr("Move to &Trash"), QMessageBox::DestructiveRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    box.exec();
    if (box.clickedButton() != trash) return;
    QFile file(path);
    if (!file.moveToTrash()) {
        directory::Warn(this, tr("Delete session"),
                        tr("%1 could not be moved to the trash: %2. It has been left as it was.")
                            .arg(path, file.errorString()));
        return;
    }
    history_.Forget(path);
    sync_->Forget(path);
    statusBar()->showMessage(tr("%1 is in the trash.").arg(QFileInfo(path).fileName()));
}

void DirectoryWindow::RemoveFromList() {
    const QString path = ActedPath();
    if (path.isEmpty() || directory::InSessionsFolder(path)) return;
    history_.Forget(path);
    sync_->Forget(path);
}

void DirectoryWindow::AddFiles() {
    const QStringList chosen =
        QFileDialog::getOpenFileNames(this, tr("Add session files"), QDir::homePath(),
                                      tr("Session files (*.ini *.INI);;All files (*)"));
    if (chosen.isEmpty()) return;
    selectWhenListed_ = QFileInfo(chosen.constLast()).absoluteFilePath();
    sync_->Add(chosen);
}

void DirectoryWindow::OpenFolder() {
    if (!directory::MakeSessionsFolder()) {
        directory::Warn(
            this, tr("Open the Sessions Folder"),
            tr("The sessions folder %1 cannot be made.").arg(directory::SessionsFolder()));
        return;
    }
    opener_->Open(directory::SessionsFolder());
}

void DirectoryWindow::FolderNotOpened(const QString& folder, const QString& why) {
    QMessageBox box(QMessageBox::Warning, tr("Open the Sessions Folder"),
                    tr("No file manager opened the sessions folder. You can open it "
                       "yourself; it is:"),
                    QMessageBox::Ok, this);
    box.setInformativeText(folder);
    box.setDetailedText(tr("The desktop's opener said: %1.").arg(why));
    directory::MakePlain(box);
    // The path to copy into a file manager or a terminal.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}

void DirectoryWindow::About() {
    QMessageBox::about(this, tr("About the directory"),
                       tr("<p><b>Velmora Dialing Directory</b> %1</p>"
                          "<p>The sessions of Velmora Dialer: dial, make and edit them, and "
                          "see how each call ended.</p>")
                           .arg(QCoreApplication::applicationVersion()));
}

void DirectoryWindow::closeEvent(QCloseEvent* event) {
    if (!runs_.isEmpty()) {
        QMessageBox box(QMessageBox::Question, tr("Calls are running"),
                        tr("The dialer is still running for %1. Close the directory and "
                           "leave it running? How it ends will not be shown.")
                            .arg(FileList(runs_.keys())),
                        QMessageBox::Close | QMessageBox::Cancel, this);
        box.setDefaultButton(QMessageBox::Cancel);
        directory::MakePlain(box);
        if (box.exec() != QMessageBox::Close) {
            event->ignore();
            return;
        }
        for (DialerRun* run : std::as_const(runs_)) run->Leave();
    }
    event->accept();
}
