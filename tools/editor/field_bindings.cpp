#include "tools/editor/field_bindings.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <string>

#include "tools/common/key_value.h"
#include "tools/common/shown_text.h"
#include "tools/editor/edited_session.h"

namespace {

// The item of a value that the choice does not offer, after the offered ones.
constexpr int UNOFFERED = Qt::UserRole + 1;

// The value the dialer uses for an integer key, as the session now reads it.
int UsedValue(const EditedSession& session, const std::string& section, const std::string& key) {
    const SessionKey* entry = FindSessionKey(section, key);
    const int16_t read = session.Text().ReadInt(section, key);
    return entry ? KeyUsedValue(entry->use, read) : read;
}

void SetNumber(EditedSession& session, const std::string& section, const std::string& key,
               int value) {
    session.Change(EditedSession::Origin::User,
                   [&](SessionText& text) { text.Set(section, key, std::to_string(value)); });
}

}   // namespace

FieldBindings::FieldBindings(EditedSession& session) : session_(session) {
    // First of the session's listeners: whatever follows a change sees the fields as
    // they now are.
    connect(&session_, &EditedSession::Changed, this, &FieldBindings::Refresh);
}

void FieldBindings::Bind(QLineEdit* field, const char* section, const char* key) {
    auto show = [this, field, section = std::string(section), key = std::string(key)] {
        if (int most = session_.MaxLength(section.c_str(), key.c_str())) field->setMaxLength(most);
        QString now = ShownText(session_.Text().Read(section, key));
        if (field->text() != now) field->setText(now);
    };
    show();
    shows_.push_back(show);
    // A value the writer refuses leaves the key as it was, and Refresh shows it so.
    connect(field, &QLineEdit::textEdited, this,
            [this, section = std::string(section), key = std::string(key)](const QString& value) {
                session_.Change(EditedSession::Origin::User, [&](SessionText& text) {
                    text.Set(section, key, EditedBytes(value, text.Read(section, key)));
                });
            });
}

void FieldBindings::Bind(QSpinBox* field, const char* section, const char* key, int lowest,
                         int highest) {
    auto show = [this, field, lowest, highest, section = std::string(section),
                 key = std::string(key)] {
        const int now = UsedValue(session_, section, key);
        // Not a change of the user's: the box's own signal stays quiet.
        const QSignalBlocker quiet(field);
        field->setRange(std::min(lowest, now), std::max(highest, now));
        if (field->value() != now) field->setValue(now);
    };
    show();
    shows_.push_back(show);
    connect(field, &QSpinBox::valueChanged, this,
            [this, section = std::string(section), key = std::string(key)](int value) {
                SetNumber(session_, section, key, value);
            });
}

void FieldBindings::Bind(QComboBox* field, const char* section, const char* key) {
    auto show = [this, field, section = std::string(section), key = std::string(key)] {
        const int now = UsedValue(session_, section, key);
        const QSignalBlocker quiet(field);
        const int last = field->count() - 1;
        if (last >= 0 && field->itemData(last, UNOFFERED).toBool()) field->removeItem(last);
        int at = field->findData(now);
        if (at < 0) {
            field->addItem(QString::number(now), now);
            at = field->count() - 1;
            field->setItemData(at, true, UNOFFERED);
        }
        field->setCurrentIndex(at);
    };
    show();
    shows_.push_back(show);
    // Only a choice of the user's: the box's own changes of its current item do not count.
    connect(field, &QComboBox::activated, this,
            [this, field, section = std::string(section), key = std::string(key)](int index) {
                SetNumber(session_, section, key, field->itemData(index).toInt());
            });
}

void FieldBindings::Refresh() {
    for (const auto& show : shows_) show();
}
