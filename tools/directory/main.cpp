// velmora-directory: the dialing directory of Velmora Dialer (directory_window.h).
//
//   velmora-directory               the list of sessions
//   velmora-directory FILE          the list, with FILE added to it and selected
//   velmora-directory --edit FILE   the session editor on FILE alone (the desktop's
//                                   "Edit" of a session file)
//
// Qt's own options (-style, -platform) are taken before these, as Qt programs do.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

#include "tools/directory/directory_state.h"
#include "tools/directory/directory_window.h"
#include "tools/editor/session_editor.h"

int main(int argc, char** argv) {
    // A dialer's standard error whose reader went away must not end the directory.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("velmora-directory"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora-directory"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The sessions of Velmora Dialer: dial, make and edit them, and see how "
                       "each call ended."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption edit(QStringLiteral("edit"),
                                  QStringLiteral("Open the session editor on FILE alone."),
                                  QStringLiteral("FILE"));
    parser.addOption(edit);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A session file to list and select."),
                                 QStringLiteral("[FILE]"));
    parser.process(application);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1 || (parser.isSet(edit) && !files.isEmpty())) {
        std::fputs("velmora-directory: one session file at most (see --help)\n", stderr);
        return 2;
    }

    if (parser.isSet(edit)) {
        const QString path = QFileInfo(parser.value(edit)).absoluteFilePath();
        if (!QFileInfo(path).isFile()) {
            std::fprintf(stderr, "velmora-directory: %s: no such session file\n",
                         qUtf8Printable(path));
            return 1;
        }
        auto* editor = new SessionEditor(path, directory::SessionsFolder());
        editor->show();
        return application.exec();
    }

    DirectoryWindow window;
    if (!files.isEmpty()) window.AddAndSelect(files.constFirst());
    window.show();
    return application.exec();
}
