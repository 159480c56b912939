// The folders where the machine's serial devices come and go, watched: the device folder
// (/dev, or the one that stands for it), its serial/by-id folder of stable names, and the
// dialer's dosdevices folder of COM links. A node or link made or removed in any of them
// tells Changed() once the burst of changes is over (udev makes the node, then its by-id
// link), so that a search lists the devices again. A folder that appears later (by-id,
// made with the first USB adapter) is watched from then on.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include "tools/probe/probe.h"

class DeviceWatch : public QObject {
    Q_OBJECT
public:
    explicit DeviceWatch(QObject* parent = nullptr);

    // Watches the folders of roots, in place of any watched before.
    void Watch(const probe::Roots& roots);
    void Stop();

signals:
    void Changed();

private:
    void WatchWhatStands();

    QFileSystemWatcher watcher_;
    QStringList folders_;
    QTimer settle_;
};
