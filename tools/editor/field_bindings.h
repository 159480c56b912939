// The edit fields of the editor's pages bound to the keys they show. A bound field shows
// the key's value as the file's bytes read (tools/common/shown_text.h), takes no more
// than the dialer reads of it (the number: what the dial command leaves after the
// prefix), puts each keystroke into the session at once (edited_session.h), and shows
// the value again after any change that set it otherwise (a modem chosen, a longer
// prefix that leaves the number less room).
#pragma once

#include <QObject>

#include <string>
#include <vector>

class EditedSession;
class QLineEdit;

class FieldBindings : public QObject {
    Q_OBJECT
public:
    explicit FieldBindings(EditedSession& session);

    void Bind(QLineEdit* field, const char* section, const char* key);
    // Puts the session's values and lengths back into the fields that show otherwise.
    void Refresh();

private:
    struct Binding {
        std::string section, key;
        QLineEdit* field;
    };
    EditedSession& session_;
    std::vector<Binding> bindings_;
};
