/*
 * Finds the per-user folders and loads and saves the directory's own state as JSON. The folder
 * functions build paths from the XDG variables and touch no disk until a Make function is called.
 * Load fills the three public fields from the state file, and Save writes them back, first making
 * the folder the file lives in. Nothing is cached: each call reads the environment again.
 */
#include "tools/directory/directory_state.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace directory {
namespace {

// The XDG base folder of variable, or home's fallback below $HOME, as the dialer finds
// its state folder.
QString BaseFolder(const char* variable, const char* fallback) {
    const QString set = qEnvironmentVariable(variable);
    // An unset variable reads as an empty string, so this one test turns away unset, empty and
    // relative values alike.
    if (set.startsWith(QLatin1Char('/'))) return set;
    return QDir::homePath() + QLatin1Char('/') + QLatin1String(fallback);
}

QString StateFile() { return StateFolder() + QStringLiteral("/directory.json"); }

}   // namespace

bool MakePrivateFolder(const QString& path) {
    // An existing folder is accepted as it is, its permissions unchanged. This also ends the
    // recursion.
    if (QFileInfo(path).isDir()) return true;
    // Each missing parent is private too: it may be the first folder of XDG's.
    const QString parent = QFileInfo(path).absolutePath();
    // The root is its own parent, so the comparison stops the climb there. With only ~/.local
    // present, share is made first, then velmora, then sessions.
    if (parent != path && !MakePrivateFolder(parent)) return false;
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString SessionsFolder() {
    return BaseFolder("XDG_DATA_HOME", ".local/share") + QStringLiteral("/velmora/sessions");
}

QString StateFolder() {
    return BaseFolder("XDG_STATE_HOME", ".local/state") + QStringLiteral("/velmora");
}

bool MakeSessionsFolder() { return MakePrivateFolder(SessionsFolder()); }

QString DialerLastSession() {
    QFile file(StateFolder() + QStringLiteral("/last-session"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Trimming drops a newline after the path; an empty result fails the isFile test below.
    const QString path = QFile::decodeName(file.read(65536)).trimmed();
    return QFileInfo(path).isFile() ? path : QString();
}

bool InSessionsFolder(const QString& path) {
    const QFileInfo info(path);
    // Compares path text without resolving links: sessions/a.INI passes, sessions/old/a.ini does
    // not.
    return info.absolutePath() == QDir(SessionsFolder()).absolutePath() &&
           info.suffix().compare(QLatin1String("ini"), Qt::CaseInsensitive) == 0;
}

void DirectoryState::Load() {
    added.clear();
    lastSeen.clear();
    outcomes.clear();
    QFile file(StateFile());
    if (!file.open(QIODevice::ReadOnly)) return;
    // Text that does not parse gives an empty object, so the fields stay empty as after a missing
    // file.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue& value : root[QStringLiteral("added")].toArray())
        if (const QString path = value.toString(); !path.isEmpty() && !added.contains(path))
            added << path;
    lastSeen = root[QStringLiteral("last-seen")].toString();
    const QJsonObject runs = root[QStringLiteral("outcomes")].toObject();
    for (auto it = runs.begin(); it != runs.end(); ++it)
        outcomes.insert(it.key(), RunOutcome::FromJson(it.value().toObject()));
}

bool DirectoryState::Save(QString* why) const {
    QJsonObject runs;
    // Never and Live outcomes are left out, so a later Load finds no entry for those paths.
    for (auto it = outcomes.begin(); it != outcomes.end(); ++it)
        if (it->state != RunOutcome::State::Never && !it->Live()) runs[it.key()] = it->ToJson();
    const QJsonObject root{{QStringLiteral("added"), QJsonArray::fromStringList(added)},
                           {QStringLiteral("last-seen"), lastSeen},
                           {QStringLiteral("outcomes"), runs}};
    QSaveFile file(StateFile());
    // The order matters: the folder must exist before the open, and only commit replaces the old
    // file, so a failed step before it leaves that file in place.
    const bool saved = MakePrivateFolder(StateFolder()) && file.open(QIODevice::WriteOnly) &&
                       file.write(QJsonDocument(root).toJson()) >= 0 && file.commit();
    if (!saved && why) *why = file.errorString();
    return saved;
}

}   // namespace directory
