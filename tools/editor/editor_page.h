// What every page of the session editor is: a view of the session being edited
// (edited_session.h) that shows it again on Load, says which keys it shows (Keys(): the
// keys of its fields and notes, and the sections its choices write), from which the
// editor knows the page a finding is about, and offers its presets, the ready choices a
// page starts from ("a terminal on the call"), as radio buttons made from the page's own
// table. A page binds its fields (field_bindings.h) and makes its notes
// (finding_notes.h) through the calls here, which note the keys as they go.
#pragma once

#include <QWidget>

#include <vector>

#include "tools/editor/edited_session.h"
#include "tools/editor/finding_notes.h"

class FieldBindings;
class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

class EditorPage : public QWidget {
    Q_OBJECT
public:
    EditorPage(EditedSession& session, FieldBindings& fields, FindingNotes& notes,
               QWidget* parent = nullptr);

    // Shows what the session holds: once the pages are made, and after a change that
    // another page's fields do not show.
    virtual void Load() = 0;

    const std::vector<KeyRange>& Keys() const { return keys_; }

    // Where the keyboard starts when the page is shown: its first control that Tab
    // reaches, and of its ready choices the one chosen, as Tab goes into a group of
    // them at that one.
    QWidget* FirstField() const;

    // The preset the page shows as chosen (-1 with none), and the button of one.
    int CurrentPreset() const;
    QRadioButton* PresetButton(int id) const;

    // A ready choice: its id, its text with its accelerator, its name for the
    // accessibility bus (both translated in the page's own context).
    struct Preset {
        int id;
        const char* text;
        const char* name;
    };

protected:
    // A field of a key, and the note below it (to be placed by the page): a text, a
    // number the user sets within lowest to highest, or a choice among the box's items
    // (field_bindings.h). A number's box is named before it is bound: its text takes
    // the name too. A number or a choice takes the wheel only with the keyboard in it
    // (wheel_guard.h).
    QLabel* Bind(QLineEdit* field, const char* section, const char* key);
    QLabel* Bind(QSpinBox* field, const char* section, const char* key, int lowest, int highest);
    QLabel* Bind(QComboBox* field, const char* section, const char* key);
    // A note for a family of keys (a table's column, a list of programs), or a whole
    // section (an empty prefix).
    QLabel* Note(const char* section, const char* prefix);
    // A section the page's choices write, which no field or note of its own shows.
    void Shows(const char* section);
    // The button of a preset, for the page to place; PresetChosen() when the user
    // clicks one.
    QRadioButton* AddPreset(const Preset& preset);
    virtual void PresetChosen(int) {}

    EditedSession& session_;

private:
    QLabel* Noted(const char* section, const char* key);

    FieldBindings& fields_;
    FindingNotes& notes_;
    std::vector<KeyRange> keys_;
    QButtonGroup* presets_ = nullptr;
};
