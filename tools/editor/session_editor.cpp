#include "tools/editor/session_editor.h"

#include <algorithm>

#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QSize>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/common/printable.h"
#include "tools/check/check.h"
#include "tools/editor/edited_session.h"
#include "tools/editor/field_bindings.h"
#include "tools/editor/finding_notes.h"
#include "tools/editor/host_page.h"
#include "tools/editor/login_page.h"
#include "tools/editor/modem_page.h"
#include "tools/editor/program_page.h"

namespace {

// A file name from the host's name: what a file manager shows, without the characters
// that a file name cannot hold or that hide it.
QString FileNameFor(const QString& host) {
    // For example " .BBS/1 " becomes "BBS-1". A name of nothing but dots or spaces ends up empty
    // and gives "session".
    QString name;
    for (QChar c : host.trimmed())
        name += (c == '/' || c == '\\' || c.category() == QChar::Other_Control) ? QChar('-') : c;
    while (name.startsWith('.')) name.remove(0, 1);
    return name.isEmpty() ? QObject::tr("session") : name;
}

// How the editor checks the file, as the user types and at Save alike: the file is
// judged, not whether its port is free at this moment. The port is never opened here, on
// the window's thread (an open waits on the device, and raises DTR), and a port that
// another program has now, such as a dialer in a call on it, is no error of the file.
check::Environment EditorCheck() {
    check::Environment env;
    env.openPort = false;
    env.busyPortIsError = false;
    return env;
}

// A name in folder, base.ini or the first free "base (n).ini".
QString FreePath(const QString& folder, const QString& base) {
    QDir dir(folder);
    QString name = base + ".ini";
    for (int n = 2; dir.exists(name); ++n) name = QString("%1 (%2).ini").arg(base).arg(n);
    return dir.filePath(name);
}

}   // namespace

SessionEditor::SessionEditor(const QString& path, const QString& sessionsFolder, QWidget* parent)
    : QDialog(parent), path_(path), folder_(sessionsFolder), new_(path.isEmpty()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(tr("Session editor"));
    bool loaded = true;
    std::string why;
    auto text = std::make_unique<SessionText>();
    if (new_) {
        text->StartNew();
        setWindowTitle(tr("New session"));
    } else {
        loaded = text->Load(path.toStdString(), &why);
        setWindowTitle(tr("%1 — Edit session").arg(QFileInfo(path).fileName()));
    }

    title_ = new QLabel;
    QFont big = title_->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    big.setBold(true);
    title_->setFont(big);

    pageList_ = new QListWidget;
    pageList_->setAccessibleName(tr("Pages"));
    pages_ = new QStackedWidget;
    MakePages(std::move(text));
    for (const EditorPage* page : editorPages_) pageList_->addItem(page->accessibleName());
    // Room for the mark of a page with errors.
    const int mark = pageList_->style()->pixelMetric(QStyle::PM_SmallIconSize);
    pageList_->setIconSize(QSize(mark, mark));
    pageList_->setFixedWidth(mark + 6 + pageList_->sizeHintForColumn(0) +
                             4 * pageList_->frameWidth() + 12);

    findings_ = new QListWidget;
    findings_->setAccessibleName(tr("Findings"));
    findings_->setWordWrap(true);
    findings_->setMaximumHeight(findings_->fontMetrics().height() * 5);
    summary_ = new QLabel;
    summary_->setAccessibleName(tr("Findings summary"));
    // It names the file, whose path is no markup.
    summary_->setTextFormat(Qt::PlainText);
    // A long path in it wraps, rather than pushing the buttons off a small screen.
    summary_->setWordWrap(true);

    back_ = new QPushButton(tr("< &Back"));
    next_ = new QPushButton(tr("&Next >"));
    save_ = new QPushButton(tr("&Save"));
    cancel_ = new QPushButton(tr("Cancel"));
    back_->setAccessibleName(tr("Back"));
    next_->setAccessibleName(tr("Next"));
    save_->setAccessibleName(tr("Save"));
    cancel_->setAccessibleName(tr("Cancel"));

    auto* top = new QHBoxLayout;
    top->addWidget(pageList_);
    auto* right = new QVBoxLayout;
    right->addWidget(title_);
    right->addWidget(pages_, 1);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(summary_, 1);
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addWidget(save_);
    buttons->addWidget(cancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    auto* findingsLabel = new QLabel(tr("Findin&gs about the file:"));
    findingsLabel->setBuddy(findings_);
    layout->addWidget(findingsLabel);
    layout->addWidget(findings_);
    layout->addLayout(buttons);

    // New goes from page to page; Edit picks them from the list.
    back_->setVisible(new_);
    next_->setVisible(new_);
    pageList_->setVisible(!new_);
    connect(pageList_, &QListWidget::currentRowChanged, this, [this](int row) { ShowPage(row); });
    // A page picked with the mouse is to be filled in; one the arrows move to keeps the
    // keyboard in the list, so that the next arrow picks the next page rather than a
    // port or a login of the page, and Tab goes on into the page.
    connect(pageList_, &QListWidget::itemClicked, this, &SessionEditor::FocusFirstField);
    connect(pages_, &QStackedWidget::currentChanged, this, &SessionEditor::PageShown);
    connect(back_, &QPushButton::clicked, this, [this] { ShowPage(pages_->currentIndex() - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPage(pages_->currentIndex() + 1); });
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    connect(cancel_, &QPushButton::clicked, this, &SessionEditor::reject);
    // From page to page as between a tab widget's tabs.
    auto* nextPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageDown), this);
    auto* previousPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_PageUp), this);
    connect(nextPage, &QShortcut::activated, this,
            [this] { ShowPage(pages_->currentIndex() + 1); });
    connect(previousPage, &QShortcut::activated, this,
            [this] { ShowPage(pages_->currentIndex() - 1); });

    // Room for the pages and the findings in the desktop's own font (about 720 by 600 in
    // a 9-point one), and never more than the screen has.
    const QFontMetrics metrics = fontMetrics();
    QSize size =
        QSize(metrics.averageCharWidth() * 120, metrics.lineSpacing() * 35).expandedTo(sizeHint());
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);
    PageShown(pages_->currentIndex());
    Recheck();
    if (!loaded) {
        // Nothing to keep, and nothing to lose: said, and the editor stays empty.
        save_->setEnabled(false);
        summary_->setText(tr("%1 cannot be opened: %2").arg(path, QString::fromStdString(why)));
    }
    modem_->StartSearch();
}

// The base class deletes the child widgets after the members here are gone. Taking pages out of
// the stack can emit currentChanged, which would run PageShown on an object already partly
// destroyed.
SessionEditor::~SessionEditor() {
    // The pages go with the dialog, after this object's own members.
    disconnect(pages_, nullptr, this, nullptr);
}

EditorPage* SessionEditor::Page(int index) const {
    return index >= 0 && static_cast<size_t>(index) < editorPages_.size()
               ? editorPages_[static_cast<size_t>(index)]
               : nullptr;
}

void SessionEditor::ShowPage(const EditorPage* page) {
    const auto at = std::find(editorPages_.begin(), editorPages_.end(), page);
    if (at != editorPages_.end()) ShowPage(static_cast<int>(at - editorPages_.begin()));
}

void SessionEditor::ShowPage(int index) {
    // Callers pass the current index plus or minus one without checking it, so a shortcut on the
    // first or last page ends here.
    if (index < 0 || index >= pages_->count()) return;
    pages_->setCurrentIndex(index);
}

// The list, the title and the buttons follow the page shown, however it came to be shown.
void SessionEditor::PageShown(int index) {
    if (index < 0) return;
    pageList_->blockSignals(true);
    pageList_->setCurrentRow(index);
    pageList_->blockSignals(false);
    title_->setText(pageList_->item(index)->text());
    const bool last = index == pages_->count() - 1;
    back_->setEnabled(index > 0);
    next_->setEnabled(!last);
    // Enter goes on to the next page, and saves on the last.
    if (new_ && !last) {
        next_->setDefault(true);
        save_->setDefault(false);
    } else {
        save_->setDefault(true);
        next_->setDefault(false);
    }
    if (!pageList_->hasFocus()) FocusFirstField();
}

void SessionEditor::FocusFirstField() {
    if (const EditorPage* page = Page(pages_->currentIndex()))
        if (QWidget* first = page->FirstField()) first->setFocus(Qt::OtherFocusReason);
}

void SessionEditor::Recheck() {
    const std::vector<check::Finding> all = check::CheckText(text_->Text(), EditorCheck());
    ++checks_;
    const std::vector<check::Finding> rest = notes_->Show(all);
    findings_->clear();
    int errors = 0, warnings = 0;
    for (const check::Finding& f : all) {
        errors += f.severity == check::Severity::Error;
        warnings += f.severity == check::Severity::Warning;
    }
    for (const check::Finding& f : rest) {
        auto* item = new QListWidgetItem(SeverityWord(f.severity) + ": " +
                                         QString::fromStdString(common::Printable(f.text)));
        if (const QColor colour = SeverityColour(f.severity); colour.isValid())
            item->setForeground(colour);
        findings_->addItem(item);
    }
    // An empty list has nothing for the keyboard: Tab goes past it.
    findings_->setFocusPolicy(findings_->count() ? Qt::StrongFocus : Qt::NoFocus);
    auto count = [](int n, const char* one, const char* many) {
        return n == 1 ? tr(one) : tr(many).arg(n);
    };
    QStringList said;
    if (errors) said << count(errors, "1 error", "%1 errors");
    if (warnings) said << count(warnings, "1 warning", "%1 warnings");
    // Where the errors are, in New too, where the pages have no list to mark.
    QStringList where;
    std::vector<bool> erring(static_cast<size_t>(pageList_->count()), false);
    for (const check::Finding& f : all) {
        if (f.severity != check::Severity::Error) continue;
        int page = PageOf(f);
        if (page >= 0) erring[static_cast<size_t>(page)] = true;
        QString name = page >= 0 ? pageList_->item(page)->text() : tr("the file");
        if (!where.contains(name)) where << name;
    }
    for (int i = 0; i < pageList_->count(); ++i)
        pageList_->item(i)->setIcon(erring[static_cast<size_t>(i)]
                                        ? style()->standardIcon(QStyle::SP_MessageBoxCritical)
                                        : QIcon());
    summary_->setText(said.isEmpty()    ? tr("No errors")
                      : where.isEmpty() ? said.join(", ")
                                        : tr("%1 (%2)").arg(said.join(", "), where.join(", ")));
}

int SessionEditor::PageOf(const check::Finding& finding) const {
    int page = -1, best = -1;
    for (size_t i = 0; i < editorPages_.size(); ++i) {
        int fit;
        if (ClosestRange(editorPages_[i]->Keys(), finding, &fit) >= 0 && fit > best) {
            page = static_cast<int>(i);
            best = fit;
        }
    }
    return page;
}

void SessionEditor::MakePages(std::unique_ptr<SessionText> text) {
    // The parts the pages refer to go after the old pages, and come before the new ones.
    fields_.reset();
    notes_.reset();
    session_.reset();
    text_ = std::move(text);
    session_ = std::make_unique<EditedSession>(*text_);
    notes_ = std::make_unique<FindingNotes>();
    fields_ = std::make_unique<FieldBindings>(*session_);
    modem_ = new ModemPage(*session_, *fields_, *notes_);
    host_ = new HostPage(*session_, *fields_, *notes_);
    login_ = new LoginPage(*session_, *fields_, *notes_);
    programs_ = new ProgramPage(*session_, *fields_, *notes_);
    const std::pair<EditorPage*, QString> PAGES[] = {
        {modem_, tr("The modem")},
        {host_, tr("The host")},
        {login_, tr("The login")},
        {programs_, tr("After connecting")},
    };
    editorPages_.clear();
    for (const auto& [page, name] : PAGES) {
        page->setAccessibleName(name);
        // A page taller or wider than the window has (a small screen, a large scale)
        // scrolls, and the buttons below stay in view.
        auto* scroll = new QScrollArea;
        scroll->setWidget(page);
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus);
        pages_->addWidget(scroll);
        editorPages_.push_back(page);
        page->Load();
    }
    connect(session_.get(), &EditedSession::Changed, this, &SessionEditor::Recheck);
}

namespace {

// A box whose text names paths and values of the file: never markup, so that a file
// called "<h1>x.ini" or a host named "<a href=...>" shows as those characters.
void Warn(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

}   // namespace

QString SessionEditor::NewPath() const {
    return FreePath(folder_, FileNameFor(QString::fromStdString(text_->Read("Host", "Name"))));
}

bool SessionEditor::NotSaved(const QString& text, bool quiet) {
    failure_ = text;
    if (!quiet) Warn(this, tr("Not saved"), text);
    return false;
}

bool SessionEditor::Save(bool quiet) {
    failure_.clear();
    auto fail = [&](const QString& text) { return NotSaved(text, quiet); };
    // Nothing changed: nothing to write, and nothing new to be told.
    if (!new_ && !text_->Changed()) {
        accept();
        return true;
    }
    // Errors are shown before the file can be dialled, never accepted in silence.
    QString errors;
    for (const check::Finding& f : check::CheckText(text_->Text(), EditorCheck()))
        if (f.severity == check::Severity::Error)
            errors += "• " + QString::fromStdString(f.text) + "\n";
    if (!errors.isEmpty() && !quiet) {
        QMessageBox box(QMessageBox::Warning, tr("Errors in the session"),
                        tr("The dialer will not get through with this session:\n\n%1").arg(errors),
                        QMessageBox::NoButton, this);
        box.setTextFormat(Qt::PlainText);
        QPushButton* anyway = box.addButton(tr("Save &anyway"), QMessageBox::AcceptRole);
        QPushButton* back = box.addButton(tr("&Go back"), QMessageBox::RejectRole);
        box.setDefaultButton(back);
        box.exec();
        if (box.clickedButton() != anyway) return false;
    }
    QString path = path_;
    if (new_) {
        if (!QDir().mkpath(folder_))
            return fail(tr("The sessions folder %1 cannot be made.").arg(folder_));
        path = NewPath();
    }
    std::string why;
    SaveConflict conflict;
    for (int tries = 1; !text_->Save(path.toStdString(), &why, &conflict); ++tries) {
        // A new session's name taken by a file meanwhile: the next free one.
        if (new_ && conflict.kind == SaveConflict::Kind::Taken && tries < 10) {
            path = NewPath();
            continue;
        }
        if (conflict.kind != SaveConflict::Kind::None) return Conflict(conflict, quiet);
        return fail(tr("%1 could not be saved: %2.\n\nEverything you typed is still here: "
                       "free the file or its folder and save again.")
                        .arg(path, QString::fromStdString(why)));
    }
    return Done(path);
}

bool SessionEditor::SaveAs(const QString& path, bool quiet) {
    failure_.clear();
    std::string why;
    if (!text_->SaveAs(path.toStdString(), &why))
        return NotSaved(tr("%1 could not be saved: %2.\n\nEverything you typed is still here.")
                            .arg(path, QString::fromStdString(why)),
                        quiet);
    return Done(path);
}

bool SessionEditor::Done(const QString& path) {
    path_ = path;
    new_ = false;
    emit Saved(path);
    accept();
    return true;
}

QString SessionEditor::ConflictText(const SaveConflict& conflict) const {
    const QString file = QString::fromStdString(common::Printable(path_.toStdString()));
    switch (conflict.kind) {
    case SaveConflict::Kind::Gone:
        return tr("%1 has been deleted or moved away since you opened it, so it was not "
                  "saved.\n\nEverything you typed is still here: save the session as a new "
                  "file to keep it whole, with your changes.")
            .arg(file);
    case SaveConflict::Kind::Replaced:
        return tr("%1 is no longer the file you opened: another file has been put in its "
                  "place, so your changes were not saved into it.\n\nSave the session as a "
                  "new file, or reload the file as it is now (your changes are dropped).")
            .arg(file);
    case SaveConflict::Kind::Changed: {
        QString keys;
        for (const SaveConflict::Key& k : conflict.keys)
            keys +=
                tr("• [%1] %2: the file now has %3, yours is \"%4\"\n")
                    .arg(QString::fromStdString(common::Printable(k.section)),
                         QString::fromStdString(common::Printable(k.key)),
                         k.theirs
                             ? "\"" + QString::fromStdString(common::Printable(*k.theirs)) + "\""
                             : tr("no such key"),
                         QString::fromStdString(common::Printable(k.mine)));
        return tr("%1 has been changed by another program since you opened it, in settings "
                  "you changed too, so it was not saved:\n\n%2\nSave the session as a new "
                  "file, or reload the file as it is now (your changes are dropped).")
            .arg(file, keys);
    }
    case SaveConflict::Kind::Taken:
    case SaveConflict::Kind::None: break;
    }
    return tr("%1 was not saved: another program has just made a file of that name.").arg(file);
}

bool SessionEditor::Conflict(const SaveConflict& conflict, bool quiet) {
    failure_ = ConflictText(conflict);
    if (quiet) return false;
    QMessageBox box(QMessageBox::Warning, tr("Not saved"), failure_, QMessageBox::NoButton, this);
    box.setTextFormat(Qt::PlainText);
    QPushButton* saveAs = box.addButton(tr("Save as a &New File…"), QMessageBox::AcceptRole);
    // Only a file that stands under the name can be read again.
    const bool readable = conflict.kind == SaveConflict::Kind::Replaced ||
                          conflict.kind == SaveConflict::Kind::Changed;
    QPushButton* reload =
        readable ? box.addButton(tr("&Reload the File"), QMessageBox::DestructiveRole) : nullptr;
    QPushButton* back = box.addButton(tr("&Go back"), QMessageBox::RejectRole);
    box.setDefaultButton(back);
    box.exec();
    if (box.clickedButton() == saveAs) {
        const QString chosen = AskNewPath();
        return !chosen.isEmpty() && SaveAs(chosen);
    }
    if (reload && box.clickedButton() == reload) Reload();
    return false;
}

QString SessionEditor::AskNewPath() {
    // The old name where it is free again (a file deleted), else the next free one beside it.
    const QFileInfo old(path_);
    const QString suggested =
        old.exists() ? FreePath(old.absolutePath(), old.completeBaseName()) : path_;
    QFileDialog dialog(this, tr("Save the Session As"), suggested);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(tr("Session files (*.ini)"));
    dialog.setDefaultSuffix("ini");
    dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

void SessionEditor::Reload() {
    auto text = std::make_unique<SessionText>();
    std::string why;
    if (!text->Load(path_.toStdString(), &why)) {
        Warn(this, tr("Not reloaded"),
             tr("%1 cannot be opened: %2. Everything you typed is still here.")
                 .arg(path_, QString::fromStdString(why)));
        return;
    }
    // The pages refer to the session: they go first, and new ones are made on the new one.
    const int shown = pages_->currentIndex();
    pages_->blockSignals(true);
    while (QWidget* scroll = pages_->widget(0)) {
        pages_->removeWidget(scroll);
        delete scroll;
    }
    MakePages(std::move(text));
    pages_->setCurrentIndex(shown);
    pages_->blockSignals(false);
    PageShown(shown);
    Recheck();
    modem_->StartSearch();
}

void SessionEditor::reject() {
    // A new file that holds only what the port search chose has nothing of the user's.
    if (text_->Changed() && (!new_ || session_->UserEdited())) {
        QMessageBox box(QMessageBox::Question, tr("Unsaved changes"),
                        tr("Close the editor and lose your changes?"), QMessageBox::NoButton, this);
        QPushButton* discard =
            box.addButton(tr("&Discard the changes"), QMessageBox::DestructiveRole);
        QPushButton* keep = box.addButton(tr("&Keep editing"), QMessageBox::RejectRole);
        box.setDefaultButton(keep);
        box.exec();
        if (box.clickedButton() != discard) return;
    }
    QDialog::reject();
}
