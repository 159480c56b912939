/*
 * Sorts findings among the notes made here and turns them into rich text. Note() records a range
 * and its label under one index; Show() gets that index from ClosestRange(), gathers the text of
 * each note and gives back what no range holds. A call of Show() replaces what the notes said
 * before, so it needs the whole set of findings at once.
 */
#include "tools/editor/finding_notes.h"

#include <QCoreApplication>

#include "platform/common/printable.h"
#include "platform/common/profile_lines.h"

KeyRange KeyRange::Key(const std::string& section, const std::string& key) {
    return {section, key, false};
}

KeyRange KeyRange::Family(const std::string& section, const std::string& prefix) {
    // Folded once here, because Fit() compares it with the start of a folded key.
    return {section, common::FoldedProfileName(prefix), true};
}

int KeyRange::Fit(const check::Finding& f) const {
    // A finding that names no section fits no range, not even a whole section.
    if (f.section.empty() || !common::ProfileNamesMatch(section, f.section)) return -1;
    if (!family) return !f.key.empty() && common::ProfileNamesMatch(key, f.key) ? 2 : -1;
    // A finding about Expect3 thus scores 2 with that key, 1 with the family "Expect" and 0 with
    // the whole section.
    if (key.empty()) return 0;
    return !f.key.empty() && common::FoldedProfileName(f.key).rfind(key, 0) == 0 ? 1 : -1;
}

int ClosestRange(const std::vector<KeyRange>& ranges, const check::Finding& finding, int* fit) {
    int best = -1, bestFit = -1;
    for (size_t i = 0; i < ranges.size(); ++i) {
        const int f = ranges[i].Fit(finding);
        // Strictly greater, so the first of equal ranges stays; a fit of -1 never beats the start
        // value.
        if (f > bestFit) {
            best = static_cast<int>(i);
            bestFit = f;
        }
    }
    if (fit) *fit = bestFit;
    return best;
}

QLabel* FindingNotes::Note(const KeyRange& range, const QString& what) {
    // The label has no parent yet: the caller places it, and it must outlive every later Show(),
    // which uses the bare pointer.
    auto* note = new QLabel;
    note->setWordWrap(true);
    note->setTextFormat(Qt::RichText);
    note->setVisible(false);
    note->setAccessibleName(
        QCoreApplication::translate("FindingNotes", "Findings about %1").arg(what));
    // Both lists grow together, since an index into one is used for the other.
    ranges_.push_back(range);
    notes_.push_back(note);
    return note;
}

std::vector<check::Finding> FindingNotes::Show(const std::vector<check::Finding>& findings) {
    std::vector<QString> shown(notes_.size());
    std::vector<check::Finding> rest;
    for (const check::Finding& f : findings) {
        const int at = ClosestRange(ranges_, f);
        if (at < 0) {
            rest.push_back(f);
            continue;
        }
        QString& text = shown[static_cast<size_t>(at)];
        text += (text.isEmpty() ? "" : "<br>") + FindingHtml(f);
    }
    for (size_t i = 0; i < notes_.size(); ++i) {
        // A note without findings this time gets an empty text and is hidden, which clears what an
        // earlier call left.
        notes_[i]->setText(shown[i]);
        notes_[i]->setVisible(!shown[i].isEmpty());
    }
    return rest;
}

QString SeverityWord(check::Severity severity) {
    return QObject::tr(check::SeverityName(severity));
}

QColor SeverityColour(check::Severity severity) {
    switch (severity) {
    case check::Severity::Warning: return QColor(0x9a, 0x67, 0x00);
    case check::Severity::Error: return QColor(0xcf, 0x22, 0x2e);
    case check::Severity::Note: break;
    }
    return {};
}

QString FindingHtml(const check::Finding& f) {
    // Both values go in with one arg() call, so a "%1" inside the finding's own text is not taken
    // for a place to fill. The text is escaped, as the label would otherwise read a "<" in it as
    // markup.
    QString text = QString("<b>%1:</b> %2")
                       .arg(SeverityWord(f.severity),
                            QString::fromStdString(common::Printable(f.text)).toHtmlEscaped());
    const QColor colour = SeverityColour(f.severity);
    return colour.isValid() ? QString("<span style=\"color:%1\">%2</span>").arg(colour.name(), text)
                            : text;
}
