// The editor's page of the login: "I log in myself, in the terminal" (no steps), "a user
// name and a password" (the usual steps, the password asked for at each call and never
// stored), or the steps as a table for any other host (login_script.h).
#pragma once

#include <QWidget>

#include "tools/editor/editor_context.h"
#include "tools/editor/login_script.h"

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Myself, UserAndPassword, Steps };

    LoginPage(EditorContext& context, QWidget* parent = nullptr);

    Mode CurrentMode() const;
    QRadioButton* Choice(Mode mode) const;
    QLineEdit* UserField() const { return user_; }
    QTableWidget* Table() const { return table_; }

private:
    void Load();
    void Choose(Mode mode);
    void WriteUsual();
    void WriteTable();
    void FillTable(const std::vector<LoginStep>& steps);
    // The note below the text after a good login: what is lost without it, or what an
    // empty answer does.
    void SayAfterLogin();

    EditorContext& context_;
    QButtonGroup* choices_;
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
