// The session editor of the dialing directory: one session file, New or Edit, in pages
// (the modem, the host, the login, what follows the connection), with the checker's
// findings beside the fields they are about as the user types. New leads from page to
// page (Next, Back, Save on the last); Edit shows the pages as a list to pick from.
// Ctrl+PgDown and Ctrl+PgUp go from page to page in both. A page opens with the keyboard
// at its first field (one that Edit's list is moved to with the arrows leaves it in the
// list); a page that the window has no room for scrolls, and the buttons stay in view.
//
// Saving writes only the keys the user changed, through the dialer's own writer
// (session_text.h): every other byte of the file stays. A new file goes into the
// sessions folder under the host's name. Errors the checker finds are shown before the
// save, and a file that cannot be written is said while the editor stays open with
// everything the user typed. Save writes only into the file it opened, as long as nobody
// has changed since a key the user changed (session_save.h): a file deleted, replaced or
// changed so is said, and the user saves the session as a new file, reloads the file, or
// goes back to the editor with everything typed. Saved() gives the file's path; the
// dialog deletes itself when it closes.
#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class EditedSession;
class EditorPage;
class FieldBindings;
class FindingNotes;
class SessionText;
class ModemPage;
class HostPage;
class LoginPage;
class ProgramPage;
struct SaveConflict;
namespace check {
struct Finding;
}

class SessionEditor : public QDialog {
    Q_OBJECT
public:
    // path empty: a new file, saved into sessionsFolder.
    SessionEditor(const QString& path, const QString& sessionsFolder, QWidget* parent = nullptr);
    ~SessionEditor() override;

    // For tests and the directory: the pages and the file's path (empty until a new file
    // is saved).
    QString Path() const { return path_; }
    ModemPage* Modem() const { return modem_; }
    HostPage* Host() const { return host_; }
    LoginPage* Login() const { return login_; }
    ProgramPage* Programs() const { return programs_; }
    // The stack of the pages, each in a scroll area of its own; the page at an index of
    // it, and the page shown as Next, Back or the list show it.
    QStackedWidget* Pages() const { return pages_; }
    EditorPage* Page(int index) const;
    void ShowPage(const EditorPage* page);
    QListWidget* Findings() const { return findings_; }
    QPushButton* SaveButton() const { return save_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* BackButton() const { return back_; }
    // Saves as the Save button does; false when the file was not written (said in a box,
    // unless quiet, where the reason is kept for LastFailure()).
    bool Save(bool quiet = false);
    // Saves the whole session, with the changes, as the file at path (Save as a new
    // file), replacing what stands there; it is the file edited from then on.
    bool SaveAs(const QString& path, bool quiet = false);
    QString LastFailure() const { return failure_; }

    // The page a finding is about (its index in Pages()): the page whose keys hold it
    // most closely; -1 for one about the file, or keys no page shows.
    int PageOf(const check::Finding& finding) const;
    // How often the file has been checked since the editor opened it.
    int Checks() const { return checks_; }

    // Cancel, Esc, the window's close: asks before it loses what the user typed.
    void reject() override;

signals:
    void Saved(const QString& path);

private:
    void ShowPage(int index);
    void PageShown(int index);
    // The keyboard at the first field of the page shown.
    void FocusFirstField();
    void Recheck();
    QString NewPath() const;
    // The session's parts and its pages, on a text read or started.
    void MakePages(std::unique_ptr<SessionText> text);
    bool Done(const QString& path);
    // A save that failed: said (unless quiet) and kept for LastFailure; false.
    bool NotSaved(const QString& text, bool quiet);
    // A save that found the file gone, replaced or changed: said, with what can be done.
    bool Conflict(const SaveConflict& conflict, bool quiet);
    QString ConflictText(const SaveConflict& conflict) const;
    QString AskNewPath();
    // The file as it is now, the changes dropped.
    void Reload();

    std::unique_ptr<SessionText> text_;
    std::unique_ptr<EditedSession> session_;
    std::unique_ptr<FindingNotes> notes_;
    std::unique_ptr<FieldBindings> fields_;
    std::vector<EditorPage*> editorPages_;   // in the order of the stack
    QString path_;
    QString folder_;
    bool new_;
    QString failure_;
    QListWidget* pageList_;
    QStackedWidget* pages_;
    QLabel* title_;
    ModemPage* modem_;
    HostPage* host_;
    LoginPage* login_;
    ProgramPage* programs_;
    QListWidget* findings_;
    QLabel* summary_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* save_;
    QPushButton* cancel_;
    int checks_ = 0;
};
