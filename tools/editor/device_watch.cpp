#include "tools/editor/device_watch.h"

#include <QDir>
#include <QFileInfo>

#include "platform/common/com_names.h"

namespace {

// Long enough for udev to make a device's links after its node, short enough that the
// list follows a plug at once to the user's eye.
constexpr int SETTLE_MS = 300;

}   // namespace

DeviceWatch::DeviceWatch(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(SETTLE_MS);
    connect(&settle_, &QTimer::timeout, this, [this] {
        WatchWhatStands();
        emit Changed();
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_,
            qOverload<>(&QTimer::start));
}

void DeviceWatch::Watch(const probe::Roots& roots) {
    Stop();
    const QString dev = QString::fromStdString(roots.dev);
    // serial/ too: its by-id folder is made with the first adapter plugged in.
    folders_ = {dev, dev + QStringLiteral("/serial"), dev + QStringLiteral("/serial/by-id")};
    const std::string dos = common::DosDevicesFolder();
    if (!dos.empty()) folders_ << QString::fromStdString(dos);
    WatchWhatStands();
}

void DeviceWatch::Stop() {
    settle_.stop();
    if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
    folders_.clear();
}

void DeviceWatch::WatchWhatStands() {
    const QStringList watched = watcher_.directories();
    for (const QString& folder : std::as_const(folders_))
        if (!watched.contains(folder) && QFileInfo(folder).isDir()) watcher_.addPath(folder);
}
