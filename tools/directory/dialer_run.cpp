#include "tools/directory/dialer_run.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

#include "tools/directory/call_row.h"

namespace {

constexpr char DIALER[] = "velmora-dialer";
constexpr QByteArrayView PREFIX = "velmora-dialer: ";
// A line of the dialer is a sentence; anything longer is cut, so that a stuck writer
// cannot fill the directory's memory.
constexpr qsizetype LONGEST_LINE = 4096;

}   // namespace

QString DialerProgram() {
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()),
                           QString::fromLatin1(DIALER));
    if (beside.isFile() && beside.isExecutable()) return beside.absoluteFilePath();
    return QStandardPaths::findExecutable(QString::fromLatin1(DIALER));
}

DialerRun::DialerRun(const QString& session, QObject* parent)
    : QObject(parent), session_(session), process_(new QProcess(this)) {
    process_->setStandardOutputFile(QProcess::nullDevice());
    connect(process_, &QProcess::readyReadStandardError, this,
            [this] { ReadStandardError(false); });
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        ReadStandardError(true);
        RunOutcome outcome;
        if (status == QProcess::CrashExit) {
            outcome.state = RunOutcome::State::Crashed;
            outcome.exitStatus = code;
        } else {
            outcome.state = code == 0 ? RunOutcome::State::Ended : RunOutcome::State::Failed;
            outcome.exitStatus = code;
        }
        outcome.reason = reason_;
        Finish(outcome);
    });
    connect(process_, &QProcess::started, this, [this] {
        call_ = new CallRow(QDBusConnection::sessionBus(), process_->processId(), this);
        connect(call_, &CallRow::Changed, this, [this] { emit Now(session_, call_->Now()); });
        connect(call_, &CallRow::Refused, this,
                [this](const QString& text) { emit Refused(session_, text); });
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) NotStarted(process_->errorString());
    });
}

DialerRun::~DialerRun() = default;

void DialerRun::Start() {
    const QString program = DialerProgram();
    process_->setProgram(program);
    process_->setArguments({QFileInfo(session_).absoluteFilePath()});
    // In the home folder, as the desktop starts the dialer from the file manager or the
    // menu: relative paths in [Execute] lines mean what they mean there, whichever way in.
    process_->setWorkingDirectory(QDir::homePath());
    if (program.isEmpty()) {
        NotStarted(tr("velmora-dialer is neither beside velmora-directory nor on PATH"));
        return;
    }
    process_->start(QIODevice::ReadOnly);
}

void DialerRun::Leave() {
    if (process_->state() == QProcess::NotRunning) return;
    // Its pipe's reader goes with the directory; the dialer ignores SIGPIPE and goes on.
    disconnect(process_, nullptr, this, nullptr);
    process_->setParent(nullptr);
    process_ = nullptr;
}

bool DialerRun::CanShow() const { return call_ && call_->Followed(); }

bool DialerRun::BeforeHandOver() const { return call_ && call_->BeforeHandOver(); }

void DialerRun::Show() {
    if (call_) call_->Show();
}

void DialerRun::HangUp() {
    if (call_ && call_->Followed())
        call_->HangUp();
    else if (process_ && process_->state() == QProcess::Running)
        process_->terminate();
}

void DialerRun::ReadStandardError(bool atEnd) {
    QByteArray data = process_->readAllStandardError();
    if (overlong_) {
        // The rest of a line already cut: dropped up to its end.
        const qsizetype end = data.indexOf('\n');
        data.remove(0, end < 0 ? data.size() : end);
        overlong_ = end < 0;
    }
    pending_ += data;
    if (atEnd && !pending_.isEmpty() && !pending_.endsWith('\n')) pending_ += '\n';
    qsizetype start = 0;
    for (qsizetype end; (end = pending_.indexOf('\n', start)) >= 0; start = end + 1) {
        const QByteArrayView line = QByteArrayView(pending_).sliced(start, end - start);
        if (line.startsWith(PREFIX)) {
            reason_ =
                QString::fromUtf8(line.sliced(PREFIX.size())
                                      .first(std::min(line.size() - PREFIX.size(), LONGEST_LINE)));
        } else {
            std::fwrite(line.data(), 1, static_cast<size_t>(line.size()), stderr);
            std::fputc('\n', stderr);
        }
    }
    pending_.remove(0, start);
    if (pending_.size() > LONGEST_LINE) {
        pending_.truncate(LONGEST_LINE);
        overlong_ = true;
    }
}

void DialerRun::NotStarted(const QString& why) {
    RunOutcome outcome;
    outcome.state = RunOutcome::State::NotStarted;
    outcome.reason = why;
    Finish(outcome);
}

void DialerRun::Finish(RunOutcome outcome) {
    if (finished_) return;
    finished_ = true;
    if (call_) outcome = call_->Ended(outcome);
    outcome.ended = QDateTime::currentDateTime();
    emit Finished(session_, outcome);
}
