// The editor's first page: the modem, found for the user. The serial ports of the machine
// are listed as the search (port_search.h) finds them, each with what is known of it,
// while the search goes on in the background with its progress and a Stop button.
// Choosing a port writes what velmora-probe's skeleton would ([Comm] Port and Speed,
// [Modem] Init, OK and the result texts) into the file; a port without a COM name gets
// the first free one, whose link the editor makes when the file is saved. The list
// follows the machine after the search: a port unplugged says so, and one plugged in is
// added and looked at. Below the port and its speed, the line's data bits, parity and
// stop bits, among the settings the dialer's port set-up takes.
#pragma once

#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/editor/editor_page.h"
#include "tools/editor/port_search.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class ModemPage : public EditorPage {
    Q_OBJECT
public:
    ModemPage(EditedSession& session, FieldBindings& fields, FindingNotes& notes,
              QWidget* parent = nullptr);

    // The list starts at the file's own port, without choosing it again.
    void Load() override;

    PortSearch& Search() { return search_; }
    QTreeWidget* List() const { return list_; }
    // The line settings' boxes, by their key in [Comm] ("Databits", "Parity",
    // "StopBits"); null for another key.
    QComboBox* LineField(const char* key) const;

    void StartSearch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(int row);
    void AddRow(int row);
    void ShowRow(int row);
    void ShowProgress();

    PortSearch search_;
    QTreeWidget* list_;
    QLabel* detail_;
    QProgressBar* progress_;
    QPushButton* stop_;
    QPushButton* again_;
    QLineEdit* port_;
    QLineEdit* speed_;
    QLineEdit* init_;
    std::vector<std::pair<const char*, QComboBox*>> line_;
    bool chosen_ = false;   // by the user, or the first modem found
    bool moving_ = false;   // a key of the user's is moving in the list
};
