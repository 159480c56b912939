// The dialing directory's window: the user's sessions in a sortable, filterable table
// (session_list_model.h behind a QSortFilterProxyModel), and what can be done with one:
// Dial (Enter, a double click: velmora-dialer on the file, dialer_run.h), New and Edit
// (the session editor), Duplicate (session_copy.h), History (the session's runs,
// history_dialog.h, kept by history_keeper.h), Delete (to the desktop's trash, after
// asking), Add an existing file, Remove it from the list, Open the sessions folder.
// Rows tagged with Space (or their Queue column's box) are the dial queue (dial_queue.h):
// Dial the Queue dials them in turn until one connects, Escape or Stop ends it.
//
// The rows follow the files through SessionSync (session_sync.h), which lists them, reads
// them again as they change, and keeps the outcomes and the state; the window only shows
// its model and says what the user did. An empty list says what to do instead of showing
// an empty table.
// Every control is reached from the keyboard: the menu and the toolbar carry the
// shortcuts, Tab goes through the toolbar's buttons, the filter and the table, Down in
// the filter goes to the table, and the row's actions are on its context menu (the Menu
// key) as well. The row the actions act on is the selected one, however it was selected
// (the mouse, the keys, a screen reader); the list frames it while it has the focus
// (focus_row_delegate.h). The columns fit their texts whenever a row changes.
// A running row follows its call (call_row.h); Show brings the dialer's status window
// back and Hang up is the window's own Quit; Escape in the table cancels a dial that has
// not connected yet, as a terminal program's dialling directory does.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <optional>

#include "tools/directory/dial_queue.h"
#include "tools/directory/history_keeper.h"
#include "tools/directory/run_outcome.h"
#include "tools/directory/warm_up.h"

class QAction;
class QFocusFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStackedWidget;
class QTableView;
class QToolBar;
class DialerRun;
class FolderOpener;
class SessionListModel;
class SessionSync;

class DirectoryWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DirectoryWindow(QWidget* parent = nullptr);
    ~DirectoryWindow() override;

    // Lists a file beside the others (added where it lies outside the sessions folder),
    // and selects it: one given on the command line, or one an editor has saved under a
    // new name.
    void AddAndSelect(const QString& path);
    SessionListModel* Model() const { return model_; }
    DialQueue* Queue() const { return queue_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildCentre();
    void LoadIcons();

    // The files have been listed again: the one waited for is selected.
    void Listed();

    // The row the actions act on: the one selected, whichever way it was (the mouse, the
    // keys, a screen reader); the current row is kept on it.
    QModelIndex ActedRow() const;
    QString ActedPath() const;
    void FollowSelection();
    // The columns but the last run's fitted to their texts.
    void FitColumns();
    // Room for a call's date and time in the desktop's font.
    int CallWidth() const;
    void Select(const QString& path);
    void UpdateActions();
    void UpdatePage();

    void Dial();
    // Starts the dialer on the file; Dial's and the queue's way alike.
    void StartRun(const QString& path);
    void RunFinished(const QString& path, const RunOutcome& outcome);
    DialerRun* ActedRun() const;
    QString DiallingText(const QString& path) const;
    void ShowCall();
    void HangUp();
    // Escape in the table: a dial not connected yet is cancelled.
    void CancelDial();
    void CallStands(const QString& path);
    // The key of the port the file's session dials on, or nothing before its file is read
    // as a session.
    std::optional<QString> PortKeyOf(const QString& path) const;
    bool PortHeldByARun(const QString& port) const;
    void ToggleTag();
    void QueueChanged();
    void QueueEnded(DialQueue::End end, const QString& path);
    void NewSession();
    void EditSession();
    void Duplicate();
    void ShowHistory();
    void Delete();
    void RemoveFromList();
    void AddFiles();
    void OpenFolder();
    // No file manager showed the folder: said, with the folder's path to copy.
    void FolderNotOpened(const QString& folder, const QString& why);
    void About();

    // First: it starts before anything else is made, and is waited for last.
    WarmUp warmUp_;
    SessionListModel* model_;
    QSortFilterProxyModel* proxy_;
    QToolBar* tools_;
    QFocusFrame* buttonFrame_;   // about the toolbar's button that has the focus
    QTableView* view_;
    QLineEdit* filter_;
    QStackedWidget* stack_;
    QLabel* emptyText_;
    QPushButton* emptyNew_;
    QPushButton* emptyAdd_;
    QWidget* emptyPage_;
    QLabel* count_;   // how many sessions there are, and how many the filter shows
    SessionSync* sync_;
    FolderOpener* opener_;
    DialQueue* queue_;
    HistoryKeeper history_;
    QHash<QString, DialerRun*> runs_;
    QString selectWhenListed_;
    QList<QPair<QAction*, QString>> icons_;   // each action's icon in the desktop's theme
    bool iconsLoaded_ = false;
    QTimer fit_;            // the columns fitted once after a burst of changes
    QSet<int> userSized_;   // columns the user has sized, which keep their widths
    bool fitting_ = false;
    bool fitted_ = false;   // the columns have been fitted once

    QAction* dial_;
    QAction* show_;
    QAction* hangUp_;
    QAction* cancel_;
    QAction* new_;
    QAction* edit_;
    QAction* duplicate_;
    QAction* historyAction_;
    QAction* delete_;
    QAction* remove_;
    QAction* add_;
    QAction* openFolder_;
    QAction* refresh_;
    QAction* findAction_;
    QAction* quit_;
    QAction* about_;
    QAction* tag_;
    QAction* dialQueue_;
    QAction* stopQueue_;
    QAction* clearQueue_;
};
