// The checker's findings in the editor: where each one belongs, and the notes that show
// them below their fields. A finding belongs to the range of keys that holds it most
// closely: a key itself, then a family of names (the steps' "Expect"), then a whole
// section; one rule (KeyRange) routes a finding both to its note and to the page it is
// marked on (editor_page.h), so that the two never disagree. A finding that no note
// holds is returned, for the list of the file's findings.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include <string>
#include <vector>

#include "tools/check/check.h"

struct KeyRange {
    std::string section;
    std::string key;   // a key, or the start of a family's names (folded); empty: all of them
    bool family = false;

    static KeyRange Key(const std::string& section, const std::string& key);
    // The keys whose names start with prefix (a table's column, a list of programs); an
    // empty prefix is the whole section, its header line included.
    static KeyRange Family(const std::string& section, const std::string& prefix);

    // How closely the range holds a finding: 2 its key, 1 a key of its family, 0 a
    // finding about its section; -1 not at all.
    int Fit(const check::Finding& finding) const;
};

// The index of the range that holds a finding most closely (the first of equals), and
// how closely (fit); -1 when none holds it.
int ClosestRange(const std::vector<KeyRange>& ranges, const check::Finding& finding,
                 int* fit = nullptr);

// The notes of a session's findings: each made hidden, for a range of keys, and shown
// with the findings it holds.
class FindingNotes {
public:
    // A note, named for the accessibility bus after what it is about.
    QLabel* Note(const KeyRange& range, const QString& what);

    // Fills the notes with the findings; the rest, which no note holds, is returned.
    std::vector<check::Finding> Show(const std::vector<check::Finding>& findings);

private:
    std::vector<KeyRange> ranges_;
    std::vector<QLabel*> notes_;
};

// A finding's severity as the editor shows it: its word ("error"), and its colour (none
// for a note).
QString SeverityWord(check::Severity severity);
QColor SeverityColour(check::Severity severity);

// A finding as a note shows it: "error: ..." in the colour of its severity.
QString FindingHtml(const check::Finding& finding);
