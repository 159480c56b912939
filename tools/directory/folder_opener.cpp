#include "tools/directory/folder_opener.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr char OPENER[] = "xdg-open";
// What the opener says is a line or two; more is not read.
constexpr qint64 MOST_SAID = 4096;

// The opener's last line of its standard error, without its name in front.
QString LastLine(QProcess* process) {
    const QString said =
        QString::fromLocal8Bit(process->readAllStandardError().right(MOST_SAID)).trimmed();
    QString line = said.section(QLatin1Char('\n'), -1).trimmed();
    const QString prefix = QString::fromLatin1(OPENER) + QStringLiteral(": ");
    if (line.startsWith(prefix)) line = line.mid(prefix.size());
    return line;
}

}   // namespace

FolderOpener::~FolderOpener() {
    // A QProcess would kill its program on its way out: one still running (waiting for the
    // file manager it started) is let go, as the desktop's own start would leave it.
    for (QProcess* process : std::as_const(running_)) {
        disconnect(process, nullptr, this, nullptr);
        process->setParent(nullptr);
    }
}

void FolderOpener::Open(const QString& folder) {
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(OPENER));
    if (program.isEmpty()) {
        emit Failed(folder, tr("the desktop's opener, xdg-open (of xdg-utils), is not installed"));
        return;
    }
    auto* process = new QProcess(this);
    running_.append(process);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProgram(program);
    // A path of its own, never an option: the sessions folder's path is absolute.
    process->setArguments({folder});
    connect(process, &QProcess::finished, this,
            [this, process, folder](int code, QProcess::ExitStatus status) {
                if (status == QProcess::CrashExit) {
                    Ended(process, folder, tr("xdg-open ended by signal %1").arg(code));
                    return;
                }
                if (code == 0) {
                    Ended(process, folder, {});
                    return;
                }
                const QString said = LastLine(process);
                Ended(process, folder,
                      said.isEmpty() ? tr("xdg-open ended with status %1").arg(code)
                                     : tr("xdg-open: %1 (status %2)").arg(said).arg(code));
            });
    connect(process, &QProcess::errorOccurred, this,
            [this, process, folder](QProcess::ProcessError error) {
                if (error == QProcess::FailedToStart)
                    Ended(process, folder,
                          tr("xdg-open cannot be started: %1").arg(process->errorString()));
            });
    process->start(QIODevice::ReadOnly);
}

void FolderOpener::Ended(QProcess* process, const QString& folder, const QString& why) {
    if (!running_.removeOne(process)) return;
    process->deleteLater();
    if (!why.isEmpty()) emit Failed(folder, why);
}
