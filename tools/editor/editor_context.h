// What the pages of the session editor share: the text being edited, the fields bound to
// its keys, and the notes beside them that show the checker's findings about each key.
// A bound field takes no more than the dialer reads of its key (the key table's buffer,
// and for the number what the dial command's buffer leaves after the dial prefix); each
// change goes into the text at once, and Changed() tells the editor to check it again.
#pragma once

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QString>

#include <string>
#include <vector>

#include "tools/check/check.h"
#include "tools/editor/session_text.h"

class EditorContext : public QObject {
    Q_OBJECT
public:
    SessionText text;
    // Whether the user has typed or chosen anything (the port search's choice is not).
    bool userEdited = false;

    // The device a port name stands for (the name itself when it stands for none).
    std::string DeviceOf(const std::string& port) const;

    // The most characters the dialer reads of a key (0: no limit, an integer).
    int MaxLength(const char* section, const char* key) const;

    // Binds an edit field to a key: its text, its length, and a note below it (made here,
    // to be placed by the caller) for the findings about the key.
    QLabel* Bind(QLineEdit* field, const char* section, const char* key);
    // A note for findings about keys whose name starts with prefix (a table's column, a
    // list of programs), or a whole section (an empty prefix).
    QLabel* Note(const char* section, const char* prefix);

    // Puts the values of the text back into the bound fields (after a choice that
    // changed several keys at once).
    void Refresh();

    // Fills the notes with the findings; the rest, which no field shows, is returned.
    std::vector<check::Finding> ShowFindings(const std::vector<check::Finding>& findings);

signals:
    void Changed();

private:
    struct Binding {
        std::string section, key;
        QLineEdit* field;
        QLabel* note;
    };
    struct Family {
        std::string section;
        std::string foldedPrefix;   // as the profile compares names
        QLabel* note;
    };
    std::vector<Binding> bindings_;
    std::vector<Family> families_;
    bool refreshing_ = false;
};

// A finding's severity as the editor shows it: its word ("error"), and its colour (none
// for a note).
QString SeverityWord(check::Severity severity);
QColor SeverityColour(check::Severity severity);

// A finding as a note shows it: "error: ..." in the colour of its severity.
QString FindingHtml(const check::Finding& finding);
