/*
 * Shows the session's login script in one of three forms and writes the user's edits back to the
 * session. Load() reads the script, picks the form that fits it and fills the fields and the
 * table. Edits go the other way, through WriteUsual() for the fields or WriteTable() for the
 * table; each builds the whole list of steps anew for WriteScript(), and does nothing unless its
 * own mode is chosen. While loading_ is set, changes to table cells are not taken for the user's
 * edits.
 */
#include "tools/editor/login_page.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "tools/common/shown_text.h"
#include "tools/editor/field_table.h"
#include "tools/editor/item_bytes.h"
#include "tools/editor/limited_delegate.h"
#include "tools/editor/wheel_guard.h"

namespace {

// The order must agree with the header labels set in the constructor; COLUMNS, the last, is the
// table's width.
enum Column { EXPECT, ANSWER, ASK, REFUSAL, NEXT, COLUMNS };

using Mode = LoginPage::Mode;
// The id of a preset is its Mode as a number, which PresetChosen() turns back into a Mode. The two
// texts differ only in the "&" that marks the shortcut letter.
const EditorPage::Preset MYSELF = {
    static_cast<int>(Mode::Myself),
    QT_TRANSLATE_NOOP("LoginPage", "I log in m&yself, in the terminal"),
    QT_TRANSLATE_NOOP("LoginPage", "I log in myself, in the terminal")};
const EditorPage::Preset USUAL = {static_cast<int>(Mode::UserAndPassword),
                                  QT_TRANSLATE_NOOP("LoginPage", "a &user name and a password"),
                                  QT_TRANSLATE_NOOP("LoginPage", "a user name and a password")};
const EditorPage::Preset STEPS = {static_cast<int>(Mode::Steps),
                                  QT_TRANSLATE_NOOP("LoginPage", "s&teps of my own"),
                                  QT_TRANSLATE_NOOP("LoginPage", "steps of my own")};

// Cells made here carry their bytes along, which Cell() needs to give an untouched value back
// unchanged.
QTableWidgetItem* TextItem(const std::string& bytes) {
    return ItemOfBytes<QTableWidgetItem>(bytes);
}

// What hosts show after a good login, offered for the text the script waits for after
// the password: the end of the text, as the dialer matches it, the answer such a host
// wants (empty: the dialer asks for it at each call), and whom it fits.
struct AfterLogin {
    const char* text;
    const char* answer;
    const char* host;
};
const AfterLogin AFTER_LOGIN[] = {
    {"Welcome", "", QT_TRANSLATE_NOOP("LoginPage", "a BBS's greeting")},
    {"Last login", "", QT_TRANSLATE_NOOP("LoginPage", "a Linux or Unix host")},
    {"PPP", "ppp", QT_TRANSLATE_NOOP("LoginPage", "an internet provider that starts PPP")},
};

// A cell that has no item reads as empty, so WriteTable() needs no check of its own.
std::string Cell(QTableWidget* table, int row, int column) {
    QTableWidgetItem* item = table->item(row, column);
    return item ? BytesOf(item) : std::string();
}

}   // namespace

// Only builds the widgets and their connections; the script is first read by Load(), which also
// decides which of the two boxes is visible.
LoginPage::LoginPage(EditedSession& session, FieldBindings& fields, FindingNotes& notes,
                     QWidget* parent)
    : EditorPage(session, fields, notes, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(tr("How you log in to the host once the modem has connected."));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    myself_ = AddPreset(MYSELF);
    usual_ = AddPreset(USUAL);
    steps_ = AddPreset(STEPS);
    layout->addWidget(myself_);
    layout->addWidget(usual_);

    usualBox_ = new QGroupBox;
    usualBox_->setAccessibleName(tr("User name and password"));
    auto* form = new QFormLayout(usualBox_);
    // The limit of Expect0 serves all the text fields of the usual login and the three text
    // columns of the table.
    const int most = session_.MaxLength("Login", "Expect0");
    auto field = [&](const QString& label, const QString& name, const QString& tip) {
        auto* edit = new QLineEdit;
        edit->setMaxLength(most);
        edit->setAccessibleName(name);
        edit->setToolTip(tip);
        form->addRow(label, edit);
        // textEdited comes only from the user's typing, not from setText(), so Load() can fill the
        // fields without writing the script back.
        connect(edit, &QLineEdit::textEdited, this, &LoginPage::WriteUsual);
        return edit;
    };
    user_ = field(tr("User na&me:"), tr("User name"), tr("Sent when the host asks for it"));
    auto* password =
        new QLabel(tr("The password is asked for at each call, and never "
                      "stored."));
    password->setWordWrap(true);
    form->addRow(password);
    userPrompt_ = field(tr("The host asks for the user name with:"), tr("User name prompt"),
                        tr("The end of the host's prompt: \"ogin:\" takes \"login:\" and "
                           "\"Login:\""));
    passwordPrompt_ = field(tr("and for the password with:"), tr("Password prompt"),
                            tr("The end of the host's prompt: \"assword:\" takes "
                               "\"Password:\" and \"password:\""));
    // Ready choices for what a good login shows, or a text of the user's own.
    auto* afterLogin = new QComboBox;
    GuardFromPassingWheel(afterLogin);
    afterLogin->setEditable(true);
    // Otherwise Enter would add the typed text to the list of ready choices.
    afterLogin->setInsertPolicy(QComboBox::NoInsert);
    afterLogin->setAccessibleName(tr("Prompt after the login"));
    afterLogin->view()->setAccessibleName(tr("What hosts show after a good login"));
    for (const AfterLogin& a : AFTER_LOGIN) {
        // The answer travels as the item's data, where the handler of activated finds it.
        afterLogin->addItem(QString::fromLatin1(a.text), QString::fromLatin1(a.answer));
        afterLogin->setItemData(afterLogin->count() - 1, tr(a.host), Qt::ToolTipRole);
    }
    // A combo box selects the first item it is given, so without this the field would start with
    // "Welcome" as if the user had chosen it.
    afterLogin->setCurrentIndex(-1);
    // The line edit exists only once the box is editable, so setEditable() has to come first.
    thenExpect_ = afterLogin->lineEdit();
    thenExpect_->setMaxLength(most);
    thenExpect_->setAccessibleName(tr("Prompt after the login"));
    afterLogin->setToolTip(
        tr("A text the host sends only after a good login: the script "
           "waits for it, so that a refused password is noticed"));
    form->addRow(tr("After a good login the host sho&ws:"), afterLogin);
    connect(thenExpect_, &QLineEdit::textEdited, this, &LoginPage::WriteUsual);
    connect(afterLogin, QOverload<int>::of(&QComboBox::activated), this, [this, afterLogin](int i) {
        // A ready choice brings the answer such hosts want, where none is typed yet.
        if (thenRespond_->text().isEmpty())
            thenRespond_->setText(afterLogin->itemData(i).toString());
        // Neither picking an item nor setText() raises textEdited, so the script is written
        // explicitly here.
        WriteUsual();
    });
    thenRespond_ = field(tr("and gets the answer:"), tr("Answer after the login"),
                         tr("What is sent when that text comes; left empty, the dialer asks "
                            "you for it at each call"));
    refusal_ = field(tr("A refused login says:"), tr("Refusal text"),
                     tr("Seen instead of the text after a good login: the script starts "
                        "over at the user name, and the password is asked for again"));
    afterLoginNote_ = new QLabel;
    afterLoginNote_->setWordWrap(true);
    afterLoginNote_->setTextFormat(Qt::PlainText);
    afterLoginNote_->setAccessibleName(tr("About the text after a good login"));
    form->addRow(afterLoginNote_);
    layout->addWidget(usualBox_);

    layout->addWidget(steps_);
    stepsBox_ = new QGroupBox;
    stepsBox_->setAccessibleName(tr("Login steps"));
    auto* stepsLayout = new QVBoxLayout(stepsBox_);
    table_ = new FieldTable(0, COLUMNS);
    table_->setHorizontalHeaderLabels({tr("Expect"), tr("Answer"), tr("Ask me"), tr("Refusal text"),
                                       tr("On refusal, go to step")});
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->setAccessibleName(tr("Login steps"));
    // A view does not own its delegates, so the table is given as their parent. The "Ask me"
    // column needs none, as its cells hold only a tick.
    table_->setItemDelegateForColumn(EXPECT, new LimitedDelegate(most, nullptr, table_));
    table_->setItemDelegateForColumn(ANSWER, new LimitedDelegate(most, nullptr, table_));
    table_->setItemDelegateForColumn(REFUSAL, new LimitedDelegate(most, nullptr, table_));
    // Six characters are just enough for "-32768", the longest number the validator lets through.
    table_->setItemDelegateForColumn(
        NEXT, new LimitedDelegate(6, new QIntValidator(-32768, 32767, table_), table_));
    stepsLayout->addWidget(table_);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(tr("&Add a step"));
    auto* remove = new QPushButton(tr("&Remove the step"));
    add->setAccessibleName(tr("Add a step"));
    remove->setAccessibleName(tr("Remove the step"));
    // In a dialog, an auto-default button is pressed by Enter; Enter in a field must not add or
    // remove a step.
    add->setAutoDefault(false);
    remove->setAutoDefault(false);
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    stepsLayout->addLayout(buttons);
    layout->addWidget(stepsBox_, 1);
    layout->addStretch();
    layout->addWidget(Note("Login", ""));

    connect(add, &QPushButton::clicked, this, [this] {
        // Starts from the script, not from the table, and writes nothing yet: the new row reaches
        // the session with the first change of a cell. Pressing the button twice therefore leaves
        // one blank row, not two, since ReadScript() does not know of the first.
        std::vector<LoginStep> steps = ReadScript(session_.Text());
        steps.push_back({});
        FillTable(steps);
        table_->setCurrentCell(table_->rowCount() - 1, EXPECT);
        table_->setFocus();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        // The current row is -1 while no cell is current, as in an empty table.
        if (table_->currentRow() < 0) return;
        table_->removeRow(table_->currentRow());
        // Removing a row raises no itemChanged, so the handler below would not write the script.
        WriteTable();
    });
    connect(table_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Cells filled by FillTable() raise this signal too and must not be written back as edits.
        if (loading_) return;
        // An answer typed in, or "ask me": one or the other.
        loading_ = true;
        // Ticking "Ask me" empties the answer; typing "guest" as the answer takes the tick away,
        // and emptying it sets the tick again. Each of these raises itemChanged once more, which
        // loading_ stops. Only then is the table written, with both cells in agreement.
        if (item->column() == ASK && item->checkState() == Qt::Checked) {
            if (QTableWidgetItem* answer = table_->item(item->row(), ANSWER)) answer->setText({});
        } else if (item->column() == ANSWER) {
            if (QTableWidgetItem* ask = table_->item(item->row(), ASK))
                ask->setCheckState(item->text().isEmpty() ? Qt::Checked : Qt::Unchecked);
        }
        loading_ = false;
        WriteTable();
    });
}

void LoginPage::PresetChosen(int id) { Choose(static_cast<Mode>(id)); }

void LoginPage::Load() {
    loading_ = true;
    std::vector<LoginStep> steps = ReadScript(session_.Text());
    UsualLogin usual;
    // IsUsual() fills its result only when it says yes, so in the other modes the fields show what
    // a fresh UsualLogin holds. A user step and a masked password step make the usual login; the
    // same two steps with a refusal text on the second, but no third step, are shown as a table.
    Mode mode = steps.empty()            ? Mode::Myself
                : IsUsual(steps, &usual) ? Mode::UserAndPassword
                                         : Mode::Steps;
    Choice(mode)->setChecked(true);
    // Must be set together with the fields below: WriteUsual() passes each field's text to
    // EditedBytes() along with the bytes kept here.
    loaded_ = usual;
    user_->setText(ShownText(usual.user));
    userPrompt_->setText(ShownText(usual.userPrompt));
    passwordPrompt_->setText(ShownText(usual.passwordPrompt));
    refusal_->setText(ShownText(usual.refusal));
    thenExpect_->setText(ShownText(usual.thenExpect));
    thenRespond_->setText(ShownText(usual.thenRespond));
    // Reads the two fields on the text after the login, so it has to follow their filling.
    SayAfterLogin();
    FillTable(steps);
    usualBox_->setVisible(mode == Mode::UserAndPassword);
    stepsBox_->setVisible(mode == Mode::Steps);
    loading_ = false;
}

void LoginPage::Choose(Mode mode) {
    // Only the fields of the choice made are shown.
    usualBox_->setVisible(mode == Mode::UserAndPassword);
    stepsBox_->setVisible(mode == Mode::Steps);
    loading_ = true;
    // The mode's work runs inside one change of the session. WriteUsual() opens another within it,
    // so Change() has to allow nesting.
    session_.Change(EditedSession::Origin::User, [&](SessionText& text) {
        switch (mode) {
        case Mode::Myself:
            // An empty script is what Load() takes for this mode, so all steps the table could
            // show are cleared from the text.
            WriteScript(text, {});
            FillTable({});
            break;
        // Writes the fields as they stand over the steps the script had. The preset's button must
        // already be checked by now, or WriteUsual() returns without writing.
        case Mode::UserAndPassword: WriteUsual(); break;
        case Mode::Steps:
            // The steps so far, to start from.
            FillTable(ReadScript(text));
            break;
        }
    });
    loading_ = false;
}

void LoginPage::WriteUsual() {
    // Keeps the hidden fields from overwriting a script that is edited in another form.
    if (CurrentMode() != Mode::UserAndPassword) return;
    UsualLogin login;
    login.user = EditedBytes(user_->text(), loaded_.user);
    login.userPrompt = EditedBytes(userPrompt_->text(), loaded_.userPrompt);
    login.passwordPrompt = EditedBytes(passwordPrompt_->text(), loaded_.passwordPrompt);
    login.refusal = EditedBytes(refusal_->text(), loaded_.refusal);
    login.thenExpect = EditedBytes(thenExpect_->text(), loaded_.thenExpect);
    login.thenRespond = EditedBytes(thenRespond_->text(), loaded_.thenRespond);
    // Gives two steps, or three when the text after a good login is filled in. Without that text
    // the refusal and the answer are left out of the script, which SayAfterLogin() tells the user.
    std::vector<LoginStep> steps = UsualSteps(login);
    // The steps table is hidden meanwhile; choosing "steps of my own" fills it from the
    // script.
    SayAfterLogin();
    session_.Change(EditedSession::Origin::User,
                    [&](SessionText& text) { WriteScript(text, steps); });
}

void LoginPage::SayAfterLogin() {
    QString say;
    if (thenExpect_->text().isEmpty()) {
        say =
            tr("Without the text after a good login, a refused password is not noticed "
               "here: the script ends after the password, and the host's refusal shows "
               "only in the terminal. The refusal text is not saved without it (the "
               "script would wait for ever after a good login).");
        if (!thenRespond_->text().isEmpty())
            say += tr(" Nor is the answer: it is sent only once that text has come.");
    } else if (thenRespond_->text().isEmpty()) {
        say =
            tr("No answer is given: the dialer asks you for it at each call, once the "
               "text has come (OK alone sends an empty line).");
    }
    afterLoginNote_->setText(say);
    // With both the text and an answer given there is nothing to tell, and the note takes no room.
    afterLoginNote_->setVisible(!say.isEmpty());
}

void LoginPage::FillTable(const std::vector<LoginStep>& steps) {
    // The earlier value is put back at the end, not false: Load() and Choose() call this with
    // loading_ already set and still rely on it afterwards, while the "Add a step" button calls it
    // with loading_ clear.
    bool was = loading_;
    loading_ = true;
    // Surplus rows go here; in the rows that stay, setItem() deletes the item it replaces.
    table_->setRowCount(static_cast<int>(steps.size()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const LoginStep& s = steps[static_cast<size_t>(row)];
        table_->setItem(row, EXPECT, TextItem(s.expect));
        // An asked-for answer is shown empty beside its tick, the same agreement the itemChanged
        // handler keeps.
        table_->setItem(row, ANSWER, TextItem(s.ask ? std::string() : s.respond));
        auto* ask = new QTableWidgetItem;
        // Without the editable flag the cell can be ticked but takes no text.
        ask->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ask->setCheckState(s.ask ? Qt::Checked : Qt::Unchecked);
        table_->setItem(row, ASK, ask);
        table_->setItem(row, REFUSAL, TextItem(s.wrong));
        table_->setItem(row, NEXT, TextItem(std::to_string(s.next)));
    }
    // Qt would number the rows from 1. Steps count from 0, so that row 0 stands for Expect0 and
    // the numbers agree with those in the "go to step" column.
    table_->setVerticalHeaderLabels([&] {
        QStringList labels;
        for (int row = 0; row < table_->rowCount(); ++row) labels << QString::number(row);
        return labels;
    }());
    loading_ = was;
}

void LoginPage::WriteTable() {
    if (CurrentMode() != Mode::Steps) return;
    // Whether an answer asked for is masked has no column: each step keeps its own.
    const std::vector<LoginStep> before = ReadScript(session_.Text());
    std::vector<LoginStep> steps;
    for (int row = 0; row < table_->rowCount(); ++row) {
        LoginStep s;
        // A row beyond the script, such as one just added, keeps the masking a fresh LoginStep
        // has.
        if (static_cast<size_t>(row) < before.size())
            s.masked = before[static_cast<size_t>(row)].masked;
        s.expect = Cell(table_, row, EXPECT);
        s.respond = Cell(table_, row, ANSWER);
        // The answer alone decides, not the tick: a step whose tick was taken away but whose
        // answer is still empty goes on asking.
        s.ask = s.respond.empty();
        s.wrong = Cell(table_, row, REFUSAL);
        // An empty cell, or one that is no number, gives 0, for which WriteScript() keeps no Goto.
        // A number in a row without a refusal text is not written either.
        s.next = QString::fromStdString(Cell(table_, row, NEXT)).toInt();
        steps.push_back(s);
    }
    // Although every row is handed over, WriteScript() touches only what differs in steps the
    // script already had. Typing "guest" as the answer of step 1, which was asked for until then,
    // sets Respond1 and clears Secret1, and the other lines stay as they are.
    session_.Change(EditedSession::Origin::User,
                    [&](SessionText& text) { WriteScript(text, steps); });
}
