// The directory's message boxes: their texts name hosts and paths, which are never markup
// (a host called "<a href=…>" is shown as those characters, not as a link).
//
//   MakePlain(box)                    every text of the box plain
//   Warn(parent, title, text)         a warning with an OK button, plain, shown at once
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

namespace directory {

void MakePlain(QMessageBox& box);
void Warn(QWidget* parent, const QString& title, const QString& text);

}   // namespace directory
