/*
 * Turns a list of runs into the bytes of a CSV file. HistoryCsv walks the runs in the order given
 * and AddLine passes each field through CsvField before joining them, so the commas between fields
 * are the only ones left outside quotes.
 */
#include "tools/directory/history_csv.h"

#include <QCoreApplication>
#include <QStringList>

namespace directory {
namespace {

QString Tr(const char* text) { return QCoreApplication::translate("HistoryCsv", text); }

bool StartsAFormula(const QString& text) {
    static const QString STARTS = QStringLiteral("=+-@\t\r");
    return !text.isEmpty() && STARTS.contains(text.front());
}

// The format is fixed and in local time, whatever the desktop's date format; an invalid time gives
// an empty field.
QString When(const QDateTime& time) {
    return time.isValid() ? time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                          : QString();
}

void AddLine(QByteArray& csv, const QStringList& fields) {
    QStringList line;
    for (const QString& field : fields) line << CsvField(field);
    csv += line.join(QLatin1Char(',')).toUtf8() + "\r\n";
}

}   // namespace

QString CsvField(const QString& text) {
    const bool formula = StartsAFormula(text);
    const QString field = formula ? QLatin1Char('\'') + text : text;
    const bool quoted = formula || field.contains(QLatin1Char(',')) ||
                        field.contains(QLatin1Char('"')) || field.contains(QLatin1Char('\r')) ||
                        field.contains(QLatin1Char('\n'));
    if (!quoted) return field;
    QString escaped = field;
    // Doubled after the guard and before the outer quotes, which must stay single: =1+"a" is
    // guarded to '=1+"a" and comes out as "'=1+""a""".
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QByteArray HistoryCsv(const QList<RunRecord>& runs) {
    QByteArray csv;
    AddLine(csv, {Tr("Started"), Tr("Ended"), Tr("Outcome"), Tr("Reason"), Tr("Exit status"),
                  Tr("Call time")});
    for (const RunRecord& run : runs) {
        // The outcome in words alone; its reason has a column of its own.
        RunOutcome bare = run.outcome;
        bare.reason.clear();
        // Other states leave the field empty, since a 0 there would read as a real exit status.
        const bool hasStatus = run.outcome.state == RunOutcome::State::Ended ||
                               run.outcome.state == RunOutcome::State::Failed;
        AddLine(
            csv,
            {When(run.outcome.started), When(run.outcome.ended), bare.Text(), run.outcome.reason,
             hasStatus ? QString::number(run.outcome.exitStatus) : QString(), run.CallTimeText()});
    }
    return csv;
}

}   // namespace directory
