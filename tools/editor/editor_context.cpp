/*
 * Ties edit fields and note labels to the keys of one session text, and sorts the checker's
 * findings into those labels. Bind fills a field from the text and writes each of the user's edits
 * back; Refresh then brings the bound fields into line before Changed goes out. ShowFindings looks
 * only at what Bind and Note have recorded, so a finding no earlier call covers comes back to the
 * caller.
 */
#include "tools/editor/editor_context.h"

#include <algorithm>

#include "platform/common/com_names.h"
#include "platform/common/printable.h"
#include "platform/common/profile_lines.h"
#include "tools/common/keys.h"
#include "tools/common/shown_text.h"

namespace {

// A note for the findings about what, hidden until there are some.
QLabel* NewNote(const char* what) {
    auto* note = new QLabel;
    note->setWordWrap(true);
    // FindingHtml supplies markup, and findings are joined with line breaks.
    note->setTextFormat(Qt::RichText);
    note->setVisible(false);
    note->setAccessibleName(EditorContext::tr("Findings about %1").arg(what));
    return note;
}

}   // namespace

std::string EditorContext::DeviceOf(const std::string& port) const {
    return common::DevicePath(port).value_or(port);
}

int EditorContext::MaxLength(const char* section, const char* key) const {
    const SessionKey* k = FindSessionKey(section, key);
    if (!k || k->use != KeyUse::Text) return 0;
    int most = k->size - 1;
    // The number shares the dial command's buffer with the prefix.
    for (const SessionKey* e = k; e; e = FindSessionKey(section, key, e))
        if (e->sizeRule == KeySize::AfterDialPrefix)
            most = std::min<int>(
                most, DIAL_BUFFER - 1 - static_cast<int>(text.Read("Modem", "Dial").size()));
    return std::max(most, 0);
}

QLabel* EditorContext::Bind(QLineEdit* field, const char* section, const char* key) {
    QLabel* note = NewNote(key);
    bindings_.push_back({section, key, field, note});
    if (int most = MaxLength(section, key)) field->setMaxLength(most);
    field->setText(ShownText(text.Read(section, key)));
    // textEdited comes from the user's typing and not from setText, so Refresh can fill fields
    // without writing back or setting userEdited. The names are copied because the lambda outlives
    // this call.
    connect(field, &QLineEdit::textEdited, this,
            [this, field, section = std::string(section),
             key = std::string(key)](const QString& value) {
                if (!text.Set(section, key, EditedBytes(value, text.Read(section, key))))
                    field->setText(ShownText(text.Read(section, key)));
                userEdited = true;
                Refresh();   // a new dial prefix leaves the number another length
                emit Changed();
            });
    return note;
}

QLabel* EditorContext::Note(const char* section, const char* prefix) {
    QLabel* note = NewNote(*prefix ? prefix : section);
    // Folded once here, so that ShowFindings can compare it with a folded key as a plain start of
    // a string.
    families_.push_back({section, common::FoldedProfileName(prefix), note});
    return note;
}

void EditorContext::Refresh() {
    for (const Binding& b : bindings_) {
        if (int most = MaxLength(b.section.c_str(), b.key.c_str())) b.field->setMaxLength(most);
        QString now = ShownText(text.Read(b.section, b.key));
        // setText moves the cursor to the end and clears the undo history, so a field that already
        // shows the value is left alone while the user types in it.
        if (b.field->text() != now) b.field->setText(now);
    }
}

std::vector<check::Finding> EditorContext::ShowFindings(
    const std::vector<check::Finding>& findings) {
    std::vector<QString> notes(bindings_.size()), familyNotes(families_.size());
    std::vector<check::Finding> rest;
    for (const check::Finding& f : findings) {
        bool shown = false;
        // There is no break: a key bound to two fields shows its finding beside both. A finding
        // without a key skips the bindings.
        for (size_t i = 0; i < bindings_.size() && !f.key.empty(); ++i) {
            if (common::ProfileNamesMatch(bindings_[i].section, f.section) &&
                common::ProfileNamesMatch(bindings_[i].key, f.key)) {
                notes[i] += (notes[i].isEmpty() ? "" : "<br>") + FindingHtml(f);
                shown = true;
            }
        }
        const std::string key = common::FoldedProfileName(f.key);
        // The first matching family takes the finding, so the order of the Note calls counts: a
        // whole section noted before one of its prefixes takes that prefix's findings too. The
        // rfind from 0 tests how the key starts; an empty prefix matches every key of the section,
        // and a finding with no key.
        for (size_t i = 0; i < families_.size() && !shown && !f.section.empty(); ++i) {
            const Family& fam = families_[i];
            if (common::ProfileNamesMatch(fam.section, f.section) &&
                key.rfind(fam.foldedPrefix, 0) == 0 &&
                (!f.key.empty() || fam.foldedPrefix.empty())) {
                familyNotes[i] += (familyNotes[i].isEmpty() ? "" : "<br>") + FindingHtml(f);
                shown = true;
            }
        }
        if (!shown) rest.push_back(f);
    }
    // Every note is set again, so one whose findings are gone is emptied and hidden.
    for (size_t i = 0; i < bindings_.size(); ++i) {
        bindings_[i].note->setText(notes[i]);
        bindings_[i].note->setVisible(!notes[i].isEmpty());
    }
    for (size_t i = 0; i < families_.size(); ++i) {
        families_[i].note->setText(familyNotes[i]);
        families_[i].note->setVisible(!familyNotes[i].isEmpty());
    }
    return rest;
}

QString SeverityWord(check::Severity severity) {
    return QObject::tr(check::SeverityName(severity));
}

QColor SeverityColour(check::Severity severity) {
    switch (severity) {
    case check::Severity::Warning: return QColor(0x9a, 0x67, 0x00);
    case check::Severity::Error: return QColor(0xcf, 0x22, 0x2e);
    case check::Severity::Note: break;
    }
    // An invalid colour, which FindingHtml takes as leave to add no span.
    return {};
}

QString FindingHtml(const check::Finding& f) {
    // Both values go in with one arg call, so a %1 within the finding's text stays as it is. The
    // text is escaped because the note reads it as HTML.
    QString text = QString("<b>%1:</b> %2")
                       .arg(SeverityWord(f.severity),
                            QString::fromStdString(common::Printable(f.text)).toHtmlEscaped());
    const QColor colour = SeverityColour(f.severity);
    return colour.isValid() ? QString("<span style=\"color:%1\">%2</span>").arg(colour.name(), text)
                            : text;
}
