// Where the directory finds session files and what it keeps between its runs.
//
// The sessions folder, $XDG_DATA_HOME/velmora/sessions (~/.local/share when
// XDG_DATA_HOME is unset, empty or not absolute), holds the sessions made in the
// directory; it is made, private to the user, on first use. Files elsewhere that the
// user added, or opened with the dialer from the file manager or a terminal (the dialer
// keeps the last one in $XDG_STATE_HOME/velmora/last-session), are listed beside them.
//
// The state file, $XDG_STATE_HOME/velmora/directory.json (~/.local/state), keeps those
// added files and the outcome of each session's last run, so that a failure seen once is
// still shown after a restart. It is replaced whole (QSaveFile), so that a crash leaves
// the old state or the new one; a state that cannot be read or written only costs the
// user the list of added files and the outcomes, never a session file.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include "tools/directory/run_outcome.h"

namespace directory {

QString SessionsFolder();
QString StateFolder();
// Makes the sessions folder when it is missing; false when it cannot be made.
bool MakeSessionsFolder();
// Makes path, and each parent that is missing, private to the user; false when it
// cannot be made.
bool MakePrivateFolder(const QString& path);

// The session file the dialer last started with, when it names a file.
QString DialerLastSession();

// Whether path is one of the sessions folder's own files (a *.ini straight in it).
bool InSessionsFolder(const QString& path);

class DirectoryState {
public:
    void Load();
    // False, with why, when the state file could not be written.
    bool Save(QString* why = nullptr) const;

    QStringList added;   // absolute paths, in the order they were added
    // The dialer's last session as last taken in: one the user removed from the list
    // comes back only when the dialer has opened another since.
    QString lastSeen;
    QHash<QString, RunOutcome> outcomes;   // by absolute path
};

}   // namespace directory
