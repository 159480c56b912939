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
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>

#include "platform/common/printable.h"
#include "tools/common/session_file.h"
#include "tools/directory/directory_state.h"
#include "tools/directory/directory_window.h"
#include "tools/directory/warm_up.h"
#include "tools/editor/session_editor.h"

namespace {

const QCommandLineOption EDIT(QStringLiteral("edit"),
                              QStringLiteral("Open the session editor on FILE alone."),
                              QStringLiteral("FILE"));

void DescribeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("The sessions of Velmora Dialer: dial, make and edit them, and see how "
                       "each call ended."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(EDIT);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("A session file to list and select."),
                                 QStringLiteral("[FILE]"));
}

// After the application object: it keeps them.
void Name() {
    QCoreApplication::setApplicationName(QStringLiteral("velmora-directory"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
}

// Whether the command line asks only for a text (the usage, the version), which needs
// no display.
bool TextOnly(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" ||
            arg == "--version")
            return true;
    }
    return false;
}

}   // namespace

int main(int argc, char** argv) {
    // A dialer's standard error whose reader went away must not end the directory.
    std::signal(SIGPIPE, SIG_IGN);
    if (TextOnly(argc, argv)) {
        QCoreApplication text(argc, argv);
        Name();
        QCommandLineParser parser;
        DescribeOptions(parser);
        parser.process(text);   // prints and ends the program
        return 0;
    }
    QApplication application(argc, argv);
    Name();
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora-directory"));

    QCommandLineParser parser;
    DescribeOptions(parser);
    parser.process(application);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1 || (parser.isSet(EDIT) && !files.isEmpty())) {
        std::fputs("velmora-directory: one session file at most (see --help)\n", stderr);
        return 2;
    }

    if (parser.isSet(EDIT)) {
        const QString path = QFileInfo(parser.value(EDIT)).absoluteFilePath();
        const QByteArray native = QFile::encodeName(path);
        if (const std::string kind = FileKindName(native.constData());
            !kind.empty() || !QFileInfo(path).isFile()) {
            // The path's bytes on a terminal are text, never its escape sequences.
            std::fprintf(stderr, "velmora-directory: %s: %s\n",
                         common::Printable(native.toStdString()).c_str(),
                         kind.empty() ? "no such session file"
                                      : ("it is " + kind + ", not a session file").c_str());
            return 1;
        }
        // The editor's first frame wants the fonts and images the directory's does.
        WarmUp warmUp;
        auto* editor = new SessionEditor(path, directory::SessionsFolder());
        editor->show();
        return application.exec();
    }

    DirectoryWindow window;
    if (!files.isEmpty()) window.AddAndSelect(files.constFirst());
    window.show();
    return application.exec();
}
