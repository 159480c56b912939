// The editor's page of the login: "I log in myself, in the terminal" (no steps), "a user
// name and a password" (the usual steps, the password asked for at each call and never
// stored), or the steps as a table for any other host (login_script.h).
#pragma once

#include <QWidget>

#include "tools/editor/editor_page.h"
#include "tools/editor/login_script.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

class LoginPage : public EditorPage {
    Q_OBJECT
public:
    // The page's presets.
    enum class Mode { Myself, UserAndPassword, Steps };

    LoginPage(EditedSession& session, FieldBindings& fields, FindingNotes& notes,
              QWidget* parent = nullptr);

    void Load() override;
    Mode CurrentMode() const { return static_cast<Mode>(CurrentPreset()); }
    QRadioButton* Choice(Mode mode) const { return PresetButton(static_cast<int>(mode)); }
    QLineEdit* UserField() const { return user_; }
    QTableWidget* Table() const { return table_; }

private:
    void PresetChosen(int id) override;
    void Choose(Mode mode);
    void WriteUsual();
    void WriteTable();
    void FillTable(const std::vector<LoginStep>& steps);
    // The note below the text after a good login: what is lost without it, or what an
    // empty answer does.
    void SayAfterLogin();

    QRadioButton* myself_;
    QRadioButton* usual_;
    QRadioButton* steps_;
    QGroupBox* usualBox_;
    QLineEdit* user_;
    QLineEdit* userPrompt_;
    QLineEdit* passwordPrompt_;
    QLineEdit* refusal_;
    QLineEdit* thenExpect_;
    QLineEdit* thenRespond_;
    QLabel* afterLoginNote_;
    QGroupBox* stepsBox_;
    QTableWidget* table_;
    // The usual login as the file has it, whose bytes a field left as shown gives back.
    UsualLogin loaded_;
    bool loading_ = false;
};
