#include "tools/editor/session_editor.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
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
#include "tools/editor/session_text.h"

namespace {

// A file name from the host's name: what a file manager shows, without the characters
// that a file name cannot hold or that hide it.
QString FileNameFor(const QString& host) {
    QString name;
    for (QChar c : host.trimmed())
        name += (c == '/' || c == '\\' || c.category() == QChar::Other_Control) ? QChar('-') : c;
    while (name.startsWith('.')) name.remove(0, 1);
    return name.isEmpty() ? QObject::tr("session") : name;
}

}   // namespace

SessionEditor::SessionEditor(const QString& path, const QString& sessionsFolder, QWidget* parent)
    : QDialog(parent),
      text_(std::make_unique<SessionText>()),
      session_(std::make_unique<EditedSession>(*text_)),
      notes_(std::make_unique<FindingNotes>()),
      fields_(std::make_unique<FieldBindings>(*session_)),
      path_(path),
      folder_(sessionsFolder),
      new_(path.isEmpty()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setAccessibleName(tr("Session editor"));
    bool loaded = true;
    std::string why;
    if (new_) {
        text_->StartNew();
        setWindowTitle(tr("New session"));
    } else {
        loaded = text_->Load(path.toStdString(), &why);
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
    for (const auto& [page, name] : PAGES) {
        page->setAccessibleName(name);
        pages_->addWidget(page);
        pageList_->addItem(name);
        editorPages_.push_back(page);
        page->Load();
    }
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
    connect(pageList_, &QListWidget::currentRowChanged, this, &SessionEditor::ShowPage);
    connect(pages_, &QStackedWidget::currentChanged, this, &SessionEditor::PageShown);
    connect(back_, &QPushButton::clicked, this, [this] { ShowPage(pages_->currentIndex() - 1); });
    connect(next_, &QPushButton::clicked, this, [this] { ShowPage(pages_->currentIndex() + 1); });
    connect(save_, &QPushButton::clicked, this, [this] { Save(); });
    connect(cancel_, &QPushButton::clicked, this, &SessionEditor::reject);
    connect(session_.get(), &EditedSession::Changed, this, &SessionEditor::Recheck);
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

SessionEditor::~SessionEditor() {
    // The pages go with the dialog, after this object's own members.
    disconnect(pages_, nullptr, this, nullptr);
}

void SessionEditor::ShowPage(int index) {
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
    pages_->currentWidget()->setFocus();
}

void SessionEditor::Recheck() {
    check::Environment env;
    env.openPort = false;
    const std::vector<check::Finding> all = check::CheckText(text_->Text(), env);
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
    auto count = [](int n, const char* one, const char* many) {
        return n == 1 ? tr(one) : tr(many).arg(n);
    };
    QStringList said;
    if (errors) said << count(errors, "1 error", "%1 errors");
    if (warnings) said << count(warnings, "1 warning", "%1 warnings");
    // Where the errors are, in New too, where the pages have no list to mark.
    QStringList where;
    for (const check::Finding& f : all) {
        if (f.severity != check::Severity::Error) continue;
        int page = PageOf(f);
        QString name = page >= 0 ? pageList_->item(page)->text() : tr("the file");
        if (!where.contains(name)) where << name;
    }
    for (int i = 0; i < pageList_->count(); ++i) {
        bool error = false;
        for (const check::Finding& f : all)
            error = error || (f.severity == check::Severity::Error && PageOf(f) == i);
        pageList_->item(i)->setIcon(error ? style()->standardIcon(QStyle::SP_MessageBoxCritical)
                                          : QIcon());
    }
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

QString SessionEditor::NewPath() const {
    const QString base = FileNameFor(QString::fromStdString(text_->Read("Host", "Name")));
    QDir dir(folder_);
    QString name = base + ".ini";
    for (int n = 2; dir.exists(name); ++n) name = QString("%1 (%2).ini").arg(base).arg(n);
    return dir.filePath(name);
}

bool SessionEditor::Save(bool quiet) {
    failure_.clear();
    auto fail = [&](const QString& text) {
        failure_ = text;
        if (!quiet) QMessageBox::warning(this, tr("Not saved"), text);
        return false;
    };
    // Nothing changed: nothing to write, and nothing new to be told.
    if (!new_ && !text_->Changed()) {
        accept();
        return true;
    }
    // Errors are shown before the file can be dialled, never accepted in silence.
    check::Environment env;
    QString errors;
    for (const check::Finding& f : check::CheckText(text_->Text(), env))
        if (f.severity == check::Severity::Error)
            errors += "• " + QString::fromStdString(f.text) + "\n";
    if (!errors.isEmpty() && !quiet) {
        QMessageBox box(QMessageBox::Warning, tr("Errors in the session"),
                        tr("The dialer will not get through with this session:\n\n%1").arg(errors),
                        QMessageBox::NoButton, this);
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
    if (!text_->Save(path.toStdString(), &why))
        return fail(tr("%1 could not be saved: %2.\n\nEverything you typed is still here: "
                       "free the file or its folder and save again.")
                        .arg(path, QString::fromStdString(why)));
    path_ = path;
    new_ = false;
    emit Saved(path);
    accept();
    return true;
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
