#include "tools/directory/session_sync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>

#include <algorithm>
#include <utility>

#include "tools/directory/folder_watch.h"
#include "tools/directory/native_names.h"
#include "tools/directory/session_list_model.h"

namespace {

// A change is read once the writer is done: the dialer's close writes several keys.
constexpr int CHANGE_SETTLE_MS = 100;

bool IsSessionName(const QString& name) {
    return !name.startsWith(QLatin1Char('.')) &&
           name.endsWith(QLatin1String(".ini"), Qt::CaseInsensitive);
}

// The sessions folder's *.ini entries, whatever they are (a file, a link, or what is no
// file, whose row then says what it is), in name order; hidden ones (a writer's
// temporary file) left out.
QStringList SessionsOf(const QString& folder) {
    QStringList paths;
    const QByteArray native = QFile::encodeName(folder) + '/';
    DIR* dir = ::opendir(native.constData());
    if (!dir) return paths;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_type != DT_DIR && IsSessionName(QFile::decodeName(entry->d_name)))
            paths << directory::ShownPath(native + entry->d_name);
    }
    ::closedir(dir);
    // The order of a listing by name, as the folder read before gave it.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return paths;
}

}   // namespace

SessionSync::SessionSync(SessionListModel* model, QObject* parent)
    : QObject(parent), model_(model), watch_(new FolderWatch(this)) {
    state_.Load();
    connect(&reader_, &SummaryReader::Summaries, this, &SessionSync::TakeSummaries);
    connect(watch_, &FolderWatch::Changed, this, &SessionSync::FolderChanged);
    // Once the watch has taken in the whole notice (a folder gone is forgotten first).
    connect(watch_, &FolderWatch::Lost, this, &SessionSync::ReadAgain, Qt::QueuedConnection);
    settle_.setSingleShot(true);
    settle_.setInterval(CHANGE_SETTLE_MS);
    connect(&settle_, &QTimer::timeout, this, &SessionSync::Settled);
}

SessionSync::~SessionSync() = default;

void SessionSync::Refresh() {
    reader_.Read(List());
    emit Listed();
}

QStringList SessionSync::List() {
    directory::MakeSessionsFolder();
    const QString folder = QDir(directory::SessionsFolder()).absolutePath();
    QStringList paths = SessionsOf(folder);
    // The dialer's own last session: a file opened from the file manager or a terminal.
    const QString last = directory::DialerLastSession();
    if (!last.isEmpty() && last != state_.lastSeen) {
        state_.lastSeen = last;
        Adopt(last);
        SaveState();
    }
    QStringList folders{folder};
    for (const QString& path : std::as_const(state_.added)) {
        paths << path;
        const QString parent = QFileInfo(path).absolutePath();
        if (!folders.contains(parent)) folders << parent;
    }
    // Watched before they are read, so that no change falls between the two.
    watch_->Watch(folders);
    model_->Keep(paths);
    const QStringList fresh = model_->Add(paths);
    for (const QString& path : fresh)
        if (auto it = state_.outcomes.constFind(path); it != state_.outcomes.constEnd())
            model_->SetOutcome(path, *it);
    for (auto it = running_.constBegin(); it != running_.constEnd(); ++it)
        model_->SetOutcome(it.key(), Shown(it.key()));
    return fresh;
}

void SessionSync::ReadAgain() {
    // The files new to the list are among the listed ones: read once.
    List();
    reader_.Read(model_->Paths());
    emit Listed();
}

void SessionSync::Add(const QStringList& paths) {
    bool added = false;
    for (const QString& given : paths) added = Adopt(QFileInfo(given).absoluteFilePath()) || added;
    if (added) SaveState();
    Refresh();
}

bool SessionSync::Adopt(const QString& path) {
    if (directory::InSessionsFolder(path) || state_.added.contains(path)) return false;
    state_.added << path;
    return true;
}

void SessionSync::Forget(const QString& path) {
    state_.added.removeAll(path);
    state_.outcomes.remove(path);
    SaveState();
    model_->Remove(path);
    stamps_.remove(path);
}

void SessionSync::MarkRunning(const QString& path, const QDateTime& started) {
    running_.insert(path, {started, {}});
    connected_.remove(path);
    model_->SetOutcome(path, Shown(path));
}

void SessionSync::MarkConnected(const QString& path) {
    if (!running_.contains(path)) return;
    connected_.insert(path);
    model_->SetOutcome(path, Shown(path));
}

void SessionSync::Follow(const QString& path, const QString& now) {
    const auto it = running_.find(path);
    if (it == running_.end()) return;
    it->now = now;
    model_->SetOutcome(path, Shown(path));
}

RunOutcome SessionSync::Shown(const QString& path) const {
    const Live live = running_.value(path);
    RunOutcome running = RunningOutcome(live.now, connected_.contains(path));
    running.started = live.started;
    return running;
}

void SessionSync::SetOutcome(const QString& path, const RunOutcome& outcome) {
    running_.remove(path);
    connected_.remove(path);
    model_->SetOutcome(path, outcome);
    state_.outcomes.insert(path, outcome);
    SaveState();
    // The dialer's close has written the statistics; the watch has seen it too, but the
    // file is read again all the same, as after any change, also when that write has been
    // read already: the run's history takes its call time from a read after its end.
    stamps_.remove(path);
    Changed(path);
}

void SessionSync::Changed(const QString& path) {
    changed_.insert(path);
    settle_.start();
}

void SessionSync::FolderChanged(const QString& folder, const QByteArray& name, bool named) {
    const QString path = directory::ShownPath(QFile::encodeName(folder) + '/' + name);
    // Another file of an added file's folder is none of the list's business.
    if (model_->RowOf(path) < 0 && !(named && directory::InSessionsFolder(path)) &&
        !state_.added.contains(path))
        return;
    names_ = names_ || named;
    Changed(path);
}

void SessionSync::Settled() {
    const QSet<QString> changed = std::exchange(changed_, {});
    // A new file is read as it is listed, once; the others that changed are read here.
    const bool named = std::exchange(names_, false);
    QStringList fresh;
    if (named) fresh = List();
    const QSet<QString> read(fresh.begin(), fresh.end());
    QStringList listed = fresh;
    for (const QString& path : changed) {
        if (read.contains(path) || model_->RowOf(path) < 0) continue;
        // Already read as it stands now (a notice of its own making, or of a write seen
        // twice).
        if (auto it = stamps_.constFind(path); it != stamps_.constEnd() && *it == StampOf(path))
            continue;
        listed << path;
    }
    reader_.Read(listed);
    if (named) emit Listed();
}

void SessionSync::TakeSummaries(const SummaryBatch& batch) {
    model_->SetSummaries(batch);
    QStringList paths;
    paths.reserve(batch.size());
    for (const SummaryRead& read : batch) {
        stamps_.insert(read.path, read.stamp);
        paths << read.path;
    }
    emit Read(paths);
}

void SessionSync::SaveState() {
    QString why;
    if (state_.Save(&why) || stateWarned_) return;
    // Said once: the list works on without it, only the next start will not know.
    stateWarned_ = true;
    emit StateNotKept(why);
}
