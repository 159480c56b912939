// The data and state folders of XDG (XDG_DATA_HOME, XDG_STATE_HOME) in a temporary folder
// of the test's own while the object lives, so that the sessions folder and the state
// the tools keep are the test's alone.
#pragma once

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

class XdgHome {
public:
    XdgHome() {
        qputenv("XDG_DATA_HOME", QFile::encodeName(home_.filePath(QStringLiteral("data"))));
        qputenv("XDG_STATE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("state"))));
    }
    ~XdgHome() {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_STATE_HOME");
    }
    XdgHome(const XdgHome&) = delete;
    XdgHome& operator=(const XdgHome&) = delete;

private:
    QTemporaryDir home_;
};
