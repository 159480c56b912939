/*
 * Sets plain text on the box and then on each label found inside it, before exec() shows it and
 * waits.
 */
#include "tools/directory/plain_box.h"

#include <QLabel>

namespace directory {

void MakePlain(QMessageBox& box) {
    box.setTextFormat(Qt::PlainText);
    for (QLabel* label : box.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

void Warn(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    MakePlain(box);
    box.exec();
}

}   // namespace directory
