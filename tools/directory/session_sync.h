// The directory's list kept in step with the files on disk, apart from the window, which
// it never calls: which files are listed (the sessions folder's *.ini files, those the
// user added, the dialer's last session), their rows read again when they change, how
// each one's last run ended, and the state kept between runs (directory_state.h).
//
// The files are followed through their folders (folder_watch.h): a change in a folder
// names its file, which is read again once its writer is done (the dialer's close writes
// several keys); a name made, removed or renamed lists the folder again. A new file is
// read once, as it is listed. The rows are the model's (session_list_model.h); the files
// are read off the window's thread (summary_reader.h).
//
//   Refresh()             list the files again, read the new ones
//   ReadAgain()           the same, and every listed file read again
//   Add(paths)            list files the user gave (the sessions folder's are listed anyway)
//   Forget(path)          stop listing a file and forget its outcome
//   MarkRunning(path)     the dialer runs on it (since now, or the time given)
//   MarkConnected(path)   and its call stands
//   Follow(path, now)     what its call does now, as its row says it (call_row.h)
//   SetOutcome(path, o)   its run ended so: shown, kept, and the file read again
//   Changed(path)         this program wrote it (the editor's Save): read it again
#pragma once

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "tools/directory/directory_state.h"
#include "tools/directory/run_outcome.h"
#include "tools/directory/summary_reader.h"

class FolderWatch;
class SessionListModel;

class SessionSync : public QObject {
    Q_OBJECT
public:
    // Lists the files at once, from the state kept on disk.
    explicit SessionSync(SessionListModel* model, QObject* parent = nullptr);
    ~SessionSync() override;

    void Refresh();
    void ReadAgain();
    void Add(const QStringList& paths);
    void Forget(const QString& path);
    void MarkRunning(const QString& path, const QDateTime& started = QDateTime::currentDateTime());
    void MarkConnected(const QString& path);
    void Follow(const QString& path, const QString& now);
    void SetOutcome(const QString& path, const RunOutcome& outcome);
    void Changed(const QString& path);

    bool Running(const QString& path) const { return running_.contains(path); }

signals:
    // The files have been listed again (a row may have come or gone).
    void Listed();
    // These files' summaries have come in.
    void Read(const QStringList& paths);
    // The state could not be kept; said once.
    void StateNotKept(const QString& why);

private:
    // Lists the files again; the ones new to the list.
    QStringList List();
    // Keeps an added file (an absolute path) unless it is the sessions folder's own, or
    // kept already; whether it was new.
    bool Adopt(const QString& path);
    void FolderChanged(const QString& folder, const QByteArray& name, bool named);
    void Settled();
    void TakeSummaries(const SummaryBatch& batch);
    void SaveState();

    SessionListModel* model_;
    SummaryReader reader_;
    FolderWatch* watch_;
    QTimer settle_;
    QSet<QString> changed_;   // files written since the last settle
    bool names_ = false;      // a folder's names changed since the last settle
    directory::DirectoryState state_;
    // A running row's outcome as it is shown now.
    RunOutcome Shown(const QString& path) const;
    struct Live {
        QDateTime started;
        QString now;   // what its call does, as the row says it
    };
    QHash<QString, Live> running_;       // the runs going on
    QSet<QString> connected_;            // of the running, those whose call stands
    QHash<QString, FileStamp> stamps_;   // the version of each file last read
    bool stateWarned_ = false;
};
