#include "tools/directory/folder_watch.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr uint32_t NAMES = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
// IN_MODIFY as well as IN_CLOSE_WRITE: a writer that keeps the file open (an editor
// writing in place) is seen too; the caller lets a burst settle before it reads.
constexpr uint32_t GONE = IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t MASK = NAMES | GONE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_ONLYDIR;

}   // namespace

FolderWatch::FolderWatch(QObject* parent)
    : QObject(parent), fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &FolderWatch::ReadEvents);
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

void FolderWatch::Watch(const QStringList& folders) {
    if (fd_ < 0) return;
    const QSet<QString> wanted(folders.begin(), folders.end());
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (wanted.contains(*it)) {
            ++it;
            continue;
        }
        ::inotify_rm_watch(fd_, it.key());
        it = watches_.erase(it);
    }
    const QList<QString> held = watches_.values();
    const QSet<QString> have(held.begin(), held.end());
    for (const QString& folder : wanted) {
        if (have.contains(folder)) continue;
        const int wd = ::inotify_add_watch(fd_, QFile::encodeName(folder).constData(), MASK);
        if (wd >= 0) watches_.insert(wd, folder);
    }
}

void FolderWatch::ReadEvents() {
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                emit Lost();
                continue;
            }
            // The folder itself is gone (removed, moved away, or its file system
            // unmounted): what was in it is no longer there, and a folder made again under
            // its name is watched anew.
            if (event->mask & (GONE | IN_IGNORED)) {
                if (watches_.remove(event->wd) && (event->mask & IN_MOVE_SELF))
                    ::inotify_rm_watch(fd_, event->wd);
                if (event->mask & GONE) emit Lost();
                continue;
            }
            const auto folder = watches_.constFind(event->wd);
            if (folder == watches_.constEnd() || event->len == 0) continue;
            emit Changed(*folder, QByteArray(event->name), (event->mask & NAMES) != 0);
        }
    }
}
