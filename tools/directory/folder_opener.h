// A folder shown in the user's file manager through the desktop's opener, xdg-open, run
// as a program whose end is watched. QDesktopServices::openUrl starts the opener detached
// and says it succeeded once it has started, so an opener that then finds no file manager
// (xdg-open's "no method available", status 3) went unsaid; here its status counts.
//
//   Open(folder)            starts the opener on the folder; Failed follows when it cannot
//                           be started or ends with a failure, and nothing when it ends
//                           well (or runs on, as xdg-open does on a desktop where it waits
//                           for the file manager it started)
//   Failed(folder, why)     why in words: the opener's own last line where it said one
//
// An opener still running when this object goes (the directory closes) is left running.
#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QProcess;

class FolderOpener : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FolderOpener() override;

    void Open(const QString& folder);

signals:
    void Failed(const QString& folder, const QString& why);

private:
    void Ended(QProcess* process, const QString& folder, const QString& why);

    QList<QProcess*> running_;
};
