#include "tools/editor/field_bindings.h"

#include <QLineEdit>

#include "tools/common/shown_text.h"
#include "tools/editor/edited_session.h"

FieldBindings::FieldBindings(EditedSession& session) : session_(session) {
    // First of the session's listeners: whatever follows a change sees the fields as
    // they now are.
    connect(&session_, &EditedSession::Changed, this, &FieldBindings::Refresh);
}

void FieldBindings::Bind(QLineEdit* field, const char* section, const char* key) {
    bindings_.push_back({section, key, field});
    if (int most = session_.MaxLength(section, key)) field->setMaxLength(most);
    field->setText(ShownText(session_.Text().Read(section, key)));
    // A value the writer refuses leaves the key as it was, and Refresh shows it so.
    connect(field, &QLineEdit::textEdited, this,
            [this, section = std::string(section), key = std::string(key)](const QString& value) {
                session_.Change(EditedSession::Origin::User, [&](SessionText& text) {
                    text.Set(section, key, EditedBytes(value, text.Read(section, key)));
                });
            });
}

void FieldBindings::Refresh() {
    for (const Binding& b : bindings_) {
        if (int most = session_.MaxLength(b.section.c_str(), b.key.c_str()))
            b.field->setMaxLength(most);
        QString now = ShownText(session_.Text().Read(b.section, b.key));
        if (b.field->text() != now) b.field->setText(now);
    }
}
