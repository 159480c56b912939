// Desktop build: the wiping of the edits' texts and undo histories.
#include "platform/desktop/edit_wipe.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <string.h>   // explicit_bzero

#include <algorithm>

namespace desktop {

// The undo history keeps every character typed, also in password mode, where it cannot be
// used, and a history that grows leaves its old storage behind in freed memory with the
// characters in it. So a masked edit's history is emptied after each edit by the user,
// through setText with the same text, which keeps the text's storage and the history's;
// the history then never holds more than one edit, and a later edit overwrites it. Each
// edit adds at most one entry per character it removes (no more than the longest text so
// far) and inserts, and two more (a separator, a selection): the bound tells WipeEdit how
// far to overwrite at the end.
void CountEdits(WindowObject* control, QLineEdit* edit) {
    control->editLongest = edit->text().size();
    QObject::connect(edit, &QLineEdit::textChanged, edit, [control](const QString& text) {
        control->editLongest = std::max(control->editLongest, text.size());
    });
    QObject::connect(edit, &QLineEdit::textEdited, edit, [control, edit](const QString& text) {
        control->editLongest = std::max(control->editLongest, text.size());
        const auto entries = static_cast<size_t>(control->editLongest + text.size() + 2);
        if (edit->echoMode() == QLineEdit::Normal) {
            control->editHistory += entries;
            return;
        }
        control->editHistory = std::max(control->editHistory, entries);
        const int cursor = edit->cursorPosition();
        const QSignalBlocker quiet(edit);
        edit->setText(text);
        edit->setCursorPosition(cursor);
    });
}

// A typed answer must not outlive its dialog in memory. text() shares the edit's own
// buffer, so its characters are overwritten where they lie. setText empties the undo
// history but keeps its storage: as many characters inserted afterwards overwrite its
// entries one by one, and only then is everything released.
namespace {

void WipeEdit(WindowObject* control, QLineEdit* edit) {
    const QSignalBlocker quiet(edit);
    {
        const QString text = edit->text();
        if (!text.isEmpty())
            explicit_bzero(const_cast<QChar*>(text.constData()),
                           static_cast<size_t>(text.size()) * sizeof(QChar));
    }
    edit->setText(QString());
    // The history cannot hold more entries than the edit takes characters in one insert.
    const auto filler = static_cast<qsizetype>(
        std::min<size_t>(control->editHistory, static_cast<size_t>(edit->maxLength())));
    if (filler > 0) {
        edit->insert(QString(filler, u' '));
        edit->setText(QString());
    }
    control->editHistory = 0;
}

}   // namespace

void WipeEdits(WindowObject* dialog) {
    for (const auto& control : dialog->controls)
        if (auto* edit = qobject_cast<QLineEdit*>(control->widget.data()))
            WipeEdit(control.get(), edit);
}

}   // namespace desktop
