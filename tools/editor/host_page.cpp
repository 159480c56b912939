#include "tools/editor/host_page.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

const char DIAL_CHARACTERS[] = "0123456789ABCDabcd*#+WwPpTt!@,$^ ()./-";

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
