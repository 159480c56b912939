/*
 * Shows a dialog with one line of text and a Close button, titled by whether a path was given; it
 * reads and writes no file.
 */
#include "tools/editor/session_editor.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

SessionEditor::SessionEditor(const QString& path, const QString&, QWidget* parent)
    : QDialog(parent) {
    // The dialog deletes itself once closed, so it must be made with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(path.isEmpty() ? tr("New session") : tr("Edit session"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("The session editor is not part of this build."), this));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
