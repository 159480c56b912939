// The dialing directory's window: the user's sessions in a sortable, filterable table
// (session_list_model.h behind a QSortFilterProxyModel), and what can be done with one:
// Dial (Enter, a double click: velmora-dialer on the file, dialer_run.h), New and Edit
// (the session editor), Duplicate (session_copy.h), History (the session's runs,
// history_dialog.h, kept by history_keeper.h), Delete (to the desktop's trash, after
// asking), Add an existing file, Remove it from the list, Open the sessions folder.
//
// The rows follow the files: a QFileSystemWatcher on the sessions folder (files made,
// removed, renamed) and on every listed file (a call ended by the dialer rewrites its
// statistics) has the changed files read again, off the window's thread
// (summary_reader.h). An empty list says what to do instead of showing an empty table.
// Every control is reached from the keyboard: the menu and the toolbar carry the
// shortcuts, Tab goes from the filter to the table and back, Down in the filter goes to
// the table, and the row's actions are on its context menu (the Menu key) as well.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "tools/directory/directory_state.h"
#include "tools/directory/history_keeper.h"
#include "tools/directory/run_outcome.h"
#include "tools/directory/summary_reader.h"
#include "tools/directory/warm_up.h"

class QAction;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QStackedWidget;
class QTableView;
class DialerRun;
class SessionListModel;

class DirectoryWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit DirectoryWindow(QWidget* parent = nullptr);
    ~DirectoryWindow() override;

    // Lists a file given on the command line beside the others, and selects it.
    void AddAndSelect(const QString& path);
    SessionListModel* Model() const { return model_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildActions();
    void BuildMenus();
    void BuildCentre();
    void LoadIcons();

    // The files to list: the sessions folder's, the added ones, the dialer's last one.
    void Refresh();
    // Refresh, and every listed file read again (F5).
    void ReadAgain();
    void TakeSummaries(const SummaryBatch& batch);
    void FileChanged(const QString& path);
    void ReadChanged();
    void Watch(const QStringList& paths);

    QString CurrentPath() const;
    void Select(const QString& path);
    void UpdateActions();
    void UpdatePage();

    void Dial();
    void RunFinished(const QString& path, const RunOutcome& outcome);
    void NewSession();
    void EditSession();
    void Duplicate();
    void ShowHistory();
    void Delete();
    void RemoveFromList();
    void AddFiles();
    void OpenFolder();
    void About();

    void KeepOutcome(const QString& path, const RunOutcome& outcome);
    void SaveState();

    // First: it starts before anything else is made, and is waited for last.
    WarmUp warmUp_;
    SessionListModel* model_;
    QSortFilterProxyModel* proxy_;
    QTableView* view_;
    QLineEdit* filter_;
    QStackedWidget* stack_;
    QLabel* emptyText_;
    QPushButton* emptyNew_;
    QPushButton* emptyAdd_;
    QWidget* emptyPage_;
    QLabel* count_;   // how many sessions there are, and how many the filter shows
    SummaryReader reader_;
    HistoryKeeper history_;
    QFileSystemWatcher* watcher_;
    QSet<QString> changed_;
    QTimer changeTimer_;
    directory::DirectoryState state_;
    QHash<QString, DialerRun*> runs_;
    QString selectWhenListed_;
    bool stateWarned_ = false;
    QList<QPair<QAction*, QString>> icons_;   // each action's icon in the desktop's theme
    bool iconsLoaded_ = false;

    QAction* dial_;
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
};
