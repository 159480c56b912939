/*
 * Puts the outcome of a run into words for a row, and into JSON and back. Text picks a head by
 * state and Said appends the reason and what the call told; Detail does the same with a head of
 * its own for Failed. A live state returns early with `now` or a stock word, so neither reason nor
 * failures follow it. ToJson and FromJson share one table of state names, and `now` is not
 * written.
 */
#include "tools/directory/run_outcome.h"

#include <QCoreApplication>
#include <QJsonArray>

#include <array>
#include <utility>

namespace {

// These names are what kept JSON holds: after a name is changed, outcomes written under the old
// one read back as Never.
constexpr std::array<std::pair<RunOutcome::State, const char*>, 7> STATE_NAMES{{
    {RunOutcome::State::Never, "never"},
    {RunOutcome::State::Running, "running"},
    {RunOutcome::State::Connected, "connected"},
    {RunOutcome::State::Ended, "ended"},
    {RunOutcome::State::Failed, "failed"},
    {RunOutcome::State::Crashed, "crashed"},
    {RunOutcome::State::NotStarted, "not-started"},
}};

QString Tr(const char* text) { return QCoreApplication::translate("RunOutcome", text); }

}   // namespace

RunOutcome RunningOutcome(const QString& now, bool connected) {
    RunOutcome running;
    running.state = connected ? RunOutcome::State::Connected : RunOutcome::State::Running;
    running.now = now;
    return running;
}

QString RunOutcome::Text() const {
    QString text;
    switch (state) {
    case State::Never: return {};
    case State::Running: return now.isEmpty() ? Tr("Dialling…") : now;
    case State::Connected: return now.isEmpty() ? Tr("Connected") : now;
    // A call the modem may not have let go of has not simply ended.
    case State::Ended: text = hangUpFailed ? Tr("Hang up failed!") : Tr("Ended"); break;
    case State::Failed: text = Tr("Failed"); break;
    case State::Crashed: text = Tr("Ended by signal %1").arg(exitStatus); break;
    case State::NotStarted: text = Tr("Not started"); break;
    }
    // Only a run that is over, or never began, gets here; Never and the live states have returned
    // above.
    return Said(text);
}

QString RunOutcome::Said(QString head) const {
    if (!reason.isEmpty()) head += QStringLiteral(": ") + reason;
    // A failed program the last reason names already ("Program0 in [Execute] failed at
    // once: …") is said once.
    QStringList unsaid;
    // The failure's text up to its first colon is compared with a space added, so that "Program1:
    // exited with status 127" is dropped after a reason starting "Program1 " but not after one
    // starting "Program10 ".
    for (const QString& failure : programFailures)
        if (!reason.startsWith(failure.section(QLatin1Char(':'), 0, 0) + QLatin1Char(' ')))
            unsaid << failure;
    return head + CallTold(lastWords, unsaid);
}

QString CallTold(const QString& lastWords, const QStringList& programFailures) {
    QString told;
    if (!lastWords.isEmpty()) told += Tr(" — the host's last words: %1").arg(lastWords);
    for (const QString& failure : programFailures) told += QStringLiteral(" — ") + failure;
    return told;
}

// Differs from Text for Failed alone; the list's tooltip compares the two to learn whether there
// is more to tell.
QString RunOutcome::Detail() const {
    if (state != State::Failed) return Text();
    return Said(Tr("Failed (status %1)").arg(exitStatus));
}

QJsonObject RunOutcome::ToJson() const {
    QJsonObject object;
    for (const auto& [value, name] : STATE_NAMES)
        if (value == state) object[QStringLiteral("state")] = QString::fromLatin1(name);
    object[QStringLiteral("status")] = exitStatus;
    object[QStringLiteral("reason")] = reason;
    // ISODate holds whole seconds, so milliseconds do not survive being kept.
    if (started.isValid()) object[QStringLiteral("started")] = started.toString(Qt::ISODate);
    if (ended.isValid()) object[QStringLiteral("ended")] = ended.toString(Qt::ISODate);
    if (!lastWords.isEmpty()) object[QStringLiteral("lastWords")] = lastWords;
    if (!programFailures.isEmpty())
        object[QStringLiteral("programFailures")] = QJsonArray::fromStringList(programFailures);
    if (hangUpFailed) object[QStringLiteral("hangUpFailed")] = true;
    return object;
}

// A missing key leaves its field empty, 0 or invalid, and a state name not in the table leaves
// Never, so an empty object gives an outcome that never ran.
RunOutcome RunOutcome::FromJson(const QJsonObject& object) {
    RunOutcome outcome;
    const QString name = object[QStringLiteral("state")].toString();
    for (const auto& [value, text] : STATE_NAMES)
        if (name == QLatin1String(text)) outcome.state = value;
    // A run that was going on when the directory last closed has ended unseen.
    if (outcome.Live()) outcome.state = State::Never;
    // Read whatever the state came to be: a live run turned to Never still keeps its reason and
    // times.
    outcome.exitStatus = object[QStringLiteral("status")].toInt();
    outcome.reason = object[QStringLiteral("reason")].toString();
    outcome.started =
        QDateTime::fromString(object[QStringLiteral("started")].toString(), Qt::ISODate);
    outcome.ended = QDateTime::fromString(object[QStringLiteral("ended")].toString(), Qt::ISODate);
    outcome.lastWords = object[QStringLiteral("lastWords")].toString();
    for (const QJsonValue& failure : object[QStringLiteral("programFailures")].toArray())
        outcome.programFailures << failure.toString();
    outcome.hangUpFailed = object[QStringLiteral("hangUpFailed")].toBool();
    return outcome;
}
