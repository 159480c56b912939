/*
 * Joins a page's fields, notes and presets to the session being edited. Each Bind hands the field
 * to the shared bindings, then records its key and gets the note for it through Noted. Keys()
 * therefore covers only the Bind, Note and Shows calls made so far. The presets share one button
 * group, made with the first of them.
 */
#include "tools/editor/editor_page.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

#include "tools/editor/field_bindings.h"
#include "tools/editor/wheel_guard.h"

EditorPage::EditorPage(EditedSession& session, FieldBindings& fields, FindingNotes& notes,
                       QWidget* parent)
    : QWidget(parent), session_(session), fields_(fields), notes_(notes) {}

QLabel* EditorPage::Bind(QLineEdit* field, const char* section, const char* key) {
    fields_.Bind(field, section, key);
    return Noted(section, key);
}

QLabel* EditorPage::Bind(QSpinBox* field, const char* section, const char* key, int lowest,
                         int highest) {
    fields_.Bind(field, section, key, lowest, highest);
    GuardFromPassingWheel(field);
    // The box's text is a control of its own on the accessibility bus: one name for both.
    if (auto* text = field->findChild<QLineEdit*>())
        text->setAccessibleName(field->accessibleName());
    return Noted(section, key);
}

QLabel* EditorPage::Bind(QComboBox* field, const char* section, const char* key) {
    fields_.Bind(field, section, key);
    GuardFromPassingWheel(field);
    return Noted(section, key);
}

QLabel* EditorPage::Noted(const char* section, const char* key) {
    keys_.push_back(KeyRange::Key(section, key));
    return notes_.Note(keys_.back(), key);
}

QLabel* EditorPage::Note(const char* section, const char* prefix) {
    keys_.push_back(KeyRange::Family(section, prefix));
    // A whole section has no prefix to name its note by, so the section's name stands in.
    return notes_.Note(keys_.back(), *prefix ? prefix : section);
}

void EditorPage::Shows(const char* section) { keys_.push_back(KeyRange::Family(section, "")); }

QRadioButton* EditorPage::AddPreset(const Preset& preset) {
    if (!presets_) {
        presets_ = new QButtonGroup(this);
        // idClicked comes from a click and not from setChecked, so a page can mark a preset as
        // chosen without running PresetChosen.
        connect(presets_, &QButtonGroup::idClicked, this, [this](int id) { PresetChosen(id); });
    }
    // metaObject is virtual: it names the derived page's class, provided that class has Q_OBJECT,
    // even when called from that page's constructor.
    const char* context = metaObject()->className();
    auto* button = new QRadioButton(QCoreApplication::translate(context, preset.text));
    button->setAccessibleName(QCoreApplication::translate(context, preset.name));
    presets_->addButton(button, preset.id);
    return button;
}

int EditorPage::CurrentPreset() const { return presets_ ? presets_->checkedId() : -1; }

QRadioButton* EditorPage::PresetButton(int id) const {
    return presets_ ? qobject_cast<QRadioButton*>(presets_->button(id)) : nullptr;
}

QWidget* EditorPage::FirstField() const {
    // isVisibleTo leaves out whether the page itself is on screen, so the answer holds before it
    // is shown.
    auto shown = [this](const QWidget* w) { return w->isEnabled() && w->isVisibleTo(this); };
    // The focus chain is a ring through the whole window: the walk ends on coming back to the
    // page, and widgets outside it are passed over.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (!isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !shown(w))
            continue;
        // Tab stops at one button of a group, the one last focused, whichever is chosen;
        // the focus given to the chosen one makes it that stop.
        if (const auto* button = qobject_cast<QAbstractButton*>(w); button && button->group())
            if (QAbstractButton* chosen = button->group()->checkedButton(); chosen && shown(chosen))
                return chosen;
        return w;
    }
    return nullptr;
}
