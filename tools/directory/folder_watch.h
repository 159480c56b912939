// A watch on a few folders that names the file each change is about: one inotify watch
// per folder (not one per file, so that ten thousand sessions cost one watch, and no
// list of watched files is searched at every change), which reports a file made, removed,
// renamed to or from the name, written or its mode changed. The names come as the folder
// holds them, as bytes (a name that is not UTF-8 stays the name it is). A folder that goes
// (removed or moved away) is no longer watched, and Lost() says so; Watch() with it again
// watches it anew once it is back. Lost() also says that the kernel's queue overflowed,
// so that changes went unnamed.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QStringList>

class QSocketNotifier;

class FolderWatch : public QObject {
    Q_OBJECT
public:
    explicit FolderWatch(QObject* parent = nullptr);
    ~FolderWatch() override;

    // Watches exactly these folders (absolute paths), from now on.
    void Watch(const QStringList& folders);
    QStringList Folders() const { return watches_.values(); }

signals:
    // folder, the file's name in it as bytes; named: whether the folder's list of names
    // changed (made, removed, renamed) rather than a file's contents or mode.
    void Changed(const QString& folder, const QByteArray& name, bool named);
    void Lost();

private:
    void ReadEvents();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    QHash<int, QString> watches_;   // by watch descriptor
};
