#include "tools/directory/dialer_run.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

#include "platform/common/call_mark.h"
#include "tools/common/dialer_call.h"
#include "tools/directory/call_row.h"

namespace {

constexpr char DIALER[] = "velmora-dialer";
constexpr QByteArrayView PREFIX = "velmora-dialer: ";
// A line of the dialer is a sentence; anything longer is cut, so that a stuck writer
// cannot fill the directory's memory.
constexpr qsizetype LONGEST_LINE = 4096;
// How often a running dialer's mark is looked for: a stat and a read of a small file in
// the runtime folder, twice a second, as often as the dialer's own tick.
constexpr int CALL_LOOK_MS = 500;

// The states of a dialer whose call stands (the connect text has come).
bool HasACall(const QString& state) {
    return state == QLatin1String("connected") || state == QLatin1String("logging-in") ||
           state == QLatin1String("programs");
}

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
    look_.setInterval(CALL_LOOK_MS);
    connect(&look_, &QTimer::timeout, this, &DialerRun::LookForCall);
    connect(process_, &QProcess::started, this, [this] {
        if (quitAsked_) {
            process_->terminate();
            return;
        }
        call_ = new DialerCall(QDBusConnection::sessionBus(), process_->processId(), this);
        connect(call_, &DialerCall::Changed, this, [this](const DialerCall::State& state) {
            if (HasACall(state.state)) Stands();
        });
        row_ = new CallRow(call_, this);
        connect(row_, &CallRow::Changed, this, [this] { emit Now(session_, row_->Now()); });
        connect(row_, &CallRow::Refused, this,
                [this](const QString& text) { emit Refused(session_, text); });
        if (watching_) look_.start();
    });
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        look_.stop();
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
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) NotStarted(process_->errorString());
    });
}

DialerRun::~DialerRun() = default;

void DialerRun::Start() {
    started_ = QDateTime::currentDateTime();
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

void DialerRun::WatchForCall(dev_t device) {
    watching_ = true;
    device_ = device;
}

void DialerRun::Quit() {
    quitAsked_ = true;
    if (!process_ || process_->state() != QProcess::Running) return;
    if (call_ && call_->Known())
        call_->Quit();
    else
        process_->terminate();
}

bool DialerRun::CanShow() const { return row_ && row_->Followed(); }

bool DialerRun::StillDialling() const { return row_ && row_->StillDialling(); }

void DialerRun::Show() {
    if (row_) row_->Show();
}

void DialerRun::LookForCall() {
    if (!process_ || process_->state() != QProcess::Running) return;
    if (common::CallMarkHolder(device_) == static_cast<pid_t>(process_->processId())) Stands();
}

void DialerRun::Stands() {
    look_.stop();
    if (stands_) return;
    stands_ = true;
    emit CallStands(session_);
}

void DialerRun::Leave() {
    look_.stop();
    if (process_->state() == QProcess::NotRunning) return;
    // Its pipe's reader goes with the directory; the dialer ignores SIGPIPE and goes on.
    disconnect(process_, nullptr, this, nullptr);
    process_->setParent(nullptr);
    process_ = nullptr;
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
    if (row_) outcome = row_->Ended(outcome);
    outcome.started = started_;
    outcome.ended = QDateTime::currentDateTime();
    emit Finished(session_, outcome);
}
