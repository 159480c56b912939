// The fields of the editor's pages bound to the keys they show. A bound text field shows
// the key's value as the file's bytes read (tools/common/shown_text.h), takes no more
// than the dialer reads of it (the number: what the dial command leaves after the
// prefix); a number field (a spin box) or a choice (a combo box) shows the value the
// dialer uses (the key table's default where the file has none, the low 8 bits of a
// byte setting). Each puts the user's change into the session at once
// (edited_session.h), as decimal text for a number, and shows the value again after any
// change that set it otherwise (a modem chosen, a longer prefix that leaves the number
// less room). Showing never writes: a value in the file outside what a field offers is
// shown as it is (the spin box's range reaches it, the choice gets an entry of its own)
// for the checker's finding beside it, until the user changes it.
#pragma once

#include <QObject>

#include <functional>
#include <vector>

class EditedSession;
class QComboBox;
class QLineEdit;
class QSpinBox;

class FieldBindings : public QObject {
    Q_OBJECT
public:
    explicit FieldBindings(EditedSession& session);

    void Bind(QLineEdit* field, const char* section, const char* key);
    // A number the user sets within lowest to highest.
    void Bind(QSpinBox* field, const char* section, const char* key, int lowest, int highest);
    // A choice among the field's items, each with its value as its item data (an int).
    void Bind(QComboBox* field, const char* section, const char* key);
    // Puts the session's values and lengths back into the fields that show otherwise.
    void Refresh();

private:
    EditedSession& session_;
    std::vector<std::function<void()>> shows_;
};
