// A stand-in for the session editor until it is built: the same interface, a dialog that
// says the editor is missing.
#pragma once

#include <QDialog>
#include <QString>

class SessionEditor : public QDialog {
    Q_OBJECT
public:
    SessionEditor(const QString& path, const QString& sessionsFolder, QWidget* parent = nullptr);

signals:
    void Saved(const QString& path);
};
