// A session's history as a CSV file for a spreadsheet program: RFC 4180 (fields separated
// by commas; a field that holds a comma, a double quote, CR or LF in double quotes, with
// its double quotes doubled; lines ended by CR LF), UTF-8, a header line of the columns
// Started, Ended, Outcome, Reason, Exit status, Call time, one line a run, oldest first.
//
// A reason is the dialer's text, and in it the modem's and the host's: a field that a
// spreadsheet would take for a formula (one that begins with =, +, -, @, a tab or a CR,
// "=HYPERLINK(...)") is given the guard spreadsheets show as text, a leading apostrophe,
// and is quoted.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "tools/directory/run_history.h"

namespace directory {

// One field as it stands in a line, guarded and quoted where it must be.
QString CsvField(const QString& text);
QByteArray HistoryCsv(const QList<RunRecord>& runs);

}   // namespace directory
