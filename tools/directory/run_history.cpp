#include "tools/directory/run_history.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include "tools/directory/directory_state.h"

namespace directory {
namespace {

const QString SESSION_KEY = QStringLiteral("session");
const QString CALL_KEY = QStringLiteral("call");
constexpr qint64 LONGEST_FILE = (HISTORY_RUNS + HISTORY_SLACK + 1) * HISTORY_LINE_BYTES;

QByteArray Line(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QByteArray HeaderLine(const QString& session) { return Line({{SESSION_KEY, session}}); }

QByteArray RunLine(const RunRecord& run) {
    QJsonObject object = run.outcome.ToJson();
    if (run.callSeconds) object[CALL_KEY] = *run.callSeconds;
    return Line(object);
}

// A run of a line, or nothing when the line is none.
std::optional<RunRecord> ParseRun(const QJsonObject& object) {
    RunRecord run;
    run.outcome = RunOutcome::FromJson(object);
    // A run that was going on, or of no state, is not one that ended.
    if (run.outcome.state == RunOutcome::State::Never || !run.outcome.ended.isValid())
        return std::nullopt;
    run.outcome.reason.truncate(REASON_CHARS);
    // In UTC: a table of thousands of runs sorts by them, and a local time is converted
    // at each use.
    run.outcome.started = run.outcome.started.toUTC();
    run.outcome.ended = run.outcome.ended.toUTC();
    if (const QJsonValue call = object[CALL_KEY]; call.isDouble() && call.toDouble() >= 0)
        run.callSeconds = static_cast<qint64>(call.toDouble());
    return run;
}

// Whether the file at path is session's: its header names it.
enum class Header { Ours, Theirs, None };

Header ReadHeader(QFile& file, const QString& session) {
    const QByteArray first = file.readLine(HISTORY_LINE_BYTES);
    const QJsonObject object = QJsonDocument::fromJson(first).object();
    if (!object.contains(SESSION_KEY)) return Header::None;
    return object[SESSION_KEY].toString() == session ? Header::Ours : Header::Theirs;
}

}   // namespace

QString RunRecord::CallTimeText() const {
    if (!callSeconds) return {};
    const qint64 s = *callSeconds;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
}

QString HistoryFolder() { return StateFolder() + QStringLiteral("/history"); }

QString HistoryPath(const QString& session) {
    const QByteArray hash =
        QCryptographicHash::hash(session.toUtf8(), QCryptographicHash::Sha256).toHex();
    return HistoryFolder() + QLatin1Char('/') + QString::fromLatin1(hash) +
           QStringLiteral(".jsonl");
}

History ReadHistory(const QString& session) {
    History history;
    QFile file(HistoryPath(session));
    if (!file.open(QIODevice::ReadOnly)) return history;
    const Header header = ReadHeader(file, session);
    if (header == Header::Theirs) return history;
    // No header: a first line cut or damaged, which the lines below judge as any other.
    if (header == Header::None) file.seek(0);
    // Of a file larger than a history can be, its newest runs: the first line read from
    // its end is cut and passed over.
    if (file.size() - file.pos() > LONGEST_FILE) {
        file.seek(file.size() - LONGEST_FILE);
        file.readLine(LONGEST_FILE);
        ++history.passedOver;
    }
    while (!file.atEnd()) {
        QByteArray line = file.readLine(HISTORY_LINE_BYTES + 1);
        if (line.size() > HISTORY_LINE_BYTES || !line.endsWith('\n')) {
            // Too long to be a run (its rest is dropped up to its end), or cut short.
            while (!line.endsWith('\n') && !file.atEnd()) line = file.readLine(HISTORY_LINE_BYTES);
            ++history.passedOver;
            continue;
        }
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        std::optional<RunRecord> run;
        if (error.error == QJsonParseError::NoError && document.isObject())
            run = ParseRun(document.object());
        if (run)
            history.runs.append(*run);
        else
            ++history.passedOver;
    }
    if (history.runs.size() > HISTORY_RUNS)
        history.runs.remove(0, history.runs.size() - HISTORY_RUNS);
    return history;
}

bool AppendRun(const QString& session, RunRecord run, QString* why) {
    run.outcome.reason.truncate(REASON_CHARS);
    const QString path = HistoryPath(session);
    if (!MakePrivateFolder(HistoryFolder())) {
        if (why) *why = QStringLiteral("the folder %1 cannot be made").arg(HistoryFolder());
        return false;
    }
    QByteArray text;
    qsizetype lines = 0;
    {
        QFile old(path);
        if (old.open(QIODevice::ReadOnly) && old.size() > 0) {
            if (ReadHeader(old, session) == Header::Theirs) {
                old.close();
                // Not this session's history (a file put there by hand): made anew.
                QFile::remove(path);
            } else if (old.size() <= LONGEST_FILE) {
                old.seek(0);
                const QByteArray all = old.read(LONGEST_FILE);
                lines = all.count('\n');
                // A line cut short by a crash stays a line of its own.
                if (!all.endsWith('\n')) text += '\n';
            } else {
                lines = HISTORY_RUNS + HISTORY_SLACK + 1;
            }
        }
    }
    if (!QFileInfo::exists(path)) text += HeaderLine(session);
    text += RunLine(run);

    if (lines > HISTORY_RUNS + HISTORY_SLACK) {
        // Past the bound: the newest runs replace the file, the oldest go.
        History history = ReadHistory(session);
        history.runs.append(run);
        if (history.runs.size() > HISTORY_RUNS)
            history.runs.remove(0, history.runs.size() - HISTORY_RUNS);
        QSaveFile file(path);
        bool saved = file.open(QIODevice::WriteOnly) && file.write(HeaderLine(session)) >= 0;
        for (const RunRecord& kept : std::as_const(history.runs))
            saved = saved && file.write(RunLine(kept)) >= 0;
        saved = saved && file.commit();
        if (!saved && why) *why = file.errorString();
        return saved;
    }
    QFile file(path);
    const bool made = !file.exists();
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append) &&
                         (!made || file.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) &&
                         file.write(text) == text.size() && file.flush();
    if (!written && why) *why = file.errorString();
    return written;
}

void ForgetHistory(const QString& session) { QFile::remove(HistoryPath(session)); }

std::optional<qint64> CallSeconds(const std::optional<CallTime>& before,
                                  const SessionSummary& after) {
    if (!before || !after.readable) return std::nullopt;
    const qint64 added = after.totalTime.TotalSeconds() - before->TotalSeconds();
    if (added < 0) return std::nullopt;
    return added;
}

}   // namespace directory
