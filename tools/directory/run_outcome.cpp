#include "tools/directory/run_outcome.h"

#include <QCoreApplication>

#include <array>
#include <utility>

namespace {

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

QString RunOutcome::Text() const {
    QString text;
    switch (state) {
    case State::Never: return {};
    case State::Running: return Tr("Dialling…");
    case State::Connected: return Tr("Connected");
    case State::Ended: text = Tr("Ended"); break;
    case State::Failed: text = Tr("Failed"); break;
    case State::Crashed: text = Tr("Ended by signal %1").arg(exitStatus); break;
    case State::NotStarted: text = Tr("Not started"); break;
    }
    return reason.isEmpty() ? text : text + QStringLiteral(": ") + reason;
}

QString RunOutcome::Detail() const {
    if (state != State::Failed) return Text();
    const QString text = Tr("Failed (status %1)").arg(exitStatus);
    return reason.isEmpty() ? text : text + QStringLiteral(": ") + reason;
}

QJsonObject RunOutcome::ToJson() const {
    QJsonObject object;
    for (const auto& [value, name] : STATE_NAMES)
        if (value == state) object[QStringLiteral("state")] = QString::fromLatin1(name);
    object[QStringLiteral("status")] = exitStatus;
    object[QStringLiteral("reason")] = reason;
    if (started.isValid()) object[QStringLiteral("started")] = started.toString(Qt::ISODate);
    if (ended.isValid()) object[QStringLiteral("ended")] = ended.toString(Qt::ISODate);
    return object;
}

RunOutcome RunOutcome::FromJson(const QJsonObject& object) {
    RunOutcome outcome;
    const QString name = object[QStringLiteral("state")].toString();
    for (const auto& [value, text] : STATE_NAMES)
        if (name == QLatin1String(text)) outcome.state = value;
    // A run that was going on when the directory last closed has ended unseen.
    if (outcome.Live()) outcome.state = State::Never;
    outcome.exitStatus = object[QStringLiteral("status")].toInt();
    outcome.reason = object[QStringLiteral("reason")].toString();
    outcome.started =
        QDateTime::fromString(object[QStringLiteral("started")].toString(), Qt::ISODate);
    outcome.ended = QDateTime::fromString(object[QStringLiteral("ended")].toString(), Qt::ISODate);
    return outcome;
}
