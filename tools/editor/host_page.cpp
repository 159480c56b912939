#include "tools/editor/host_page.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>

#include <cstdint>
#include <limits>

#include "sequencer/wait_limits.h"
#include "tools/common/key_value.h"

const char DIAL_CHARACTERS[] = "0123456789ABCDabcd*#+WwPpTt!@,$^ ()./-";

namespace {

// The redials the 16-bit retry counter holds; below 0 the first failure text ends the
// call, as 0 does.
constexpr int MOST_REDIALS = std::numeric_limits<int16_t>::max();
// A timeout of 0 dials again at every tick and never looks at the modem's answer; one
// below 0 runs no countdown. Neither is offered, though a file that has one shows it.
constexpr int SHORTEST_DIAL_TIMEOUT = 1;

// A line below a field on what the dialer makes of it, as plain text; a screen reader
// reads it as the field's description.
QLabel* About(QWidget* field, const QString& text, const QString& name) {
    field->setAccessibleDescription(text);
    auto* about = new QLabel(text);
    about->setWordWrap(true);
    about->setTextFormat(Qt::PlainText);
    about->setAccessibleName(name);
    return about;
}

QString DefaultOf(const char* section, const char* key) {
    return QString::fromStdString(KeyDefaultText(FindSessionKey(section, key)));
}

}   // namespace

HostPage::HostPage(EditedSession& session, FieldBindings& fields, FindingNotes& notes,
                   QWidget* parent)
    : EditorPage(session, fields, notes, parent) {
    auto* form = new QFormLayout(this);
    auto* intro =
        new QLabel(tr("The computer you call: its name as the dialer shows it, "
                      "and the number the modem dials."));
    intro->setWordWrap(true);
    form->addRow(intro);

    name_ = new QLineEdit;
    name_->setAccessibleName(tr("Host's name"));
    name_->setPlaceholderText(tr("Velmora BBS"));
    form->addRow(tr("&Host's name:"), name_);
    form->addRow(Bind(name_, "Host", "Name"));

    number_ = new QLineEdit;
    number_->setAccessibleName(tr("Phone number"));
    number_->setPlaceholderText(tr("555-1234"));
    QString allowed = QRegularExpression::escape(DIAL_CHARACTERS);
    number_->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[" + allowed + "]*"), number_));
    number_->setToolTip(
        tr("Digits, and what a modem's dial string takes: * # , (a pause) "
           "W (wait for the dial tone) P (pulse) T (tone) ! @ and blanks, "
           "- ( ) to make it readable"));
    form->addRow(tr("&Phone number:"), number_);
    room_ = new QLabel;
    room_->setAccessibleName(tr("Room for the number"));
    room_->setTextFormat(Qt::PlainText);
    form->addRow(room_);
    form->addRow(Bind(number_, "Host", "Phone"));

    prefix_ = new QLineEdit;
    prefix_->setAccessibleName(tr("Dial prefix"));
    prefix_->setToolTip(tr("The modem's dial command; the number follows it directly"));
    form->addRow(tr("Dial pre&fix:"), prefix_);
    form->addRow(Bind(prefix_, "Modem", "Dial"));

    redials_ = new QSpinBox;
    redials_->setAccessibleName(tr("Redial limit"));
    form->addRow(tr("&Redial limit:"), redials_);
    form->addRow(About(redials_,
                       tr("Dials again after a busy line or another failure text, up to this "
                          "many times (0 to %1; 0: the first failure ends the call). A dial "
                          "that gets no answer in time is dialled again without counting. %2 "
                          "when the file does not say.")
                           .arg(MOST_REDIALS)
                           .arg(DefaultOf("Modem", "MaxRetry")),
                       tr("About the redial limit")));
    form->addRow(Bind(redials_, "Modem", "MaxRetry", 0, MOST_REDIALS));

    timeout_ = new QSpinBox;
    timeout_->setAccessibleName(tr("Dial timeout"));
    timeout_->setSuffix(tr(" s"));
    form->addRow(tr("Dial &timeout:"), timeout_);
    form->addRow(About(timeout_,
                       tr("Seconds the modem has to answer a dial before it is dialled again, "
                          "%1 to %2 (the longest wait the dialer counts). %3 when the file "
                          "does not say.")
                           .arg(SHORTEST_DIAL_TIMEOUT)
                           .arg(LONGEST_WAIT)
                           .arg(DefaultOf("Modem", "Dial timeout")),
                       tr("About the dial timeout")));
    form->addRow(Bind(timeout_, "Modem", "Dial timeout", SHORTEST_DIAL_TIMEOUT, LONGEST_WAIT));
    // The line sent when the dialer's window closes has no field, and is counted here.
    Shows("Host");
    Shows("Device");
    setFocusProxy(name_);
    connect(&session_, &EditedSession::Changed, this, &HostPage::Load);
}

// The dial command's buffer holds the prefix and the number together.
void HostPage::Load() {
    room_->setText(tr("%1 of the %2 characters the dial command has after \"%3\"")
                       .arg(number_->text().size())
                       .arg(number_->maxLength())
                       .arg(prefix_->text()));
}
