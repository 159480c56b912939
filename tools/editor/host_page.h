// The editor's page of the host: its name as the dialer's window shows it, the number,
// which takes only what a Hayes dial string takes, the dial prefix, which shares the
// dial command's 19 characters with the number, and how the dial is repeated: the
// redial limit and the dial timeout, within what the dialer counts.
#pragma once

#include <QWidget>

#include "tools/editor/editor_page.h"

class QLabel;
class QLineEdit;
class QSpinBox;

class HostPage : public EditorPage {
    Q_OBJECT
public:
    HostPage(EditedSession& session, FieldBindings& fields, FindingNotes& notes,
             QWidget* parent = nullptr);

    void Load() override;

    QLineEdit* NameField() const { return name_; }
    QLineEdit* NumberField() const { return number_; }
    QSpinBox* RedialField() const { return redials_; }
    QSpinBox* TimeoutField() const { return timeout_; }

private:
    QLineEdit* name_;
    QLineEdit* number_;
    QLineEdit* prefix_;
    QLabel* room_;
    QSpinBox* redials_;
    QSpinBox* timeout_;
};

// The characters of a dial string: digits, the tone keys A-D * #, the modifiers
// (W wait for dial tone, P pulse, T tone, ! flash, @ quiet answer, , pause, $ bong,
// ^ calling tone) and the separators modems skip (space - ( ) . /). A ';' (back to
// command mode without a call) and the stored-number commands are left out: they make
// no call the dialer can use.
extern const char DIAL_CHARACTERS[];
