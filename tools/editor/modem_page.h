// The editor's first page: the modem, found for the user. The serial ports of the machine
// are listed as the search (port_search.h) finds them, each with what is known of it,
// while the search goes on in the background with its progress and a Stop button.
// Choosing a port writes what velmora-probe's skeleton would ([Comm] Port and Speed,
// [Modem] Init, OK and the result texts) into the file; a port without a COM name gets
// the first free one, whose link the editor makes when the file is saved. The list
// follows the machine after the search: a port unplugged says so, and one plugged in is
// added and looked at.
#pragma once

#include <QWidget>

#include <optional>
#include <string>

#include "tools/editor/editor_context.h"
#include "tools/editor/port_search.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;

class ModemPage : public QWidget {
    Q_OBJECT
public:
    ModemPage(EditorContext& context, QWidget* parent = nullptr);

    PortSearch& Search() { return search_; }
    QTreeWidget* List() const { return list_; }

    void StartSearch();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Choose(int row);
    // The row's item, made current where it is the file's own port (at the listing, or
    // plugged in later while no row is current).
    void AddRow(int row, bool listing);
    void ShowRow(int row);
    void ShowProgress();

    EditorContext& context_;
    PortSearch search_;
    QTreeWidget* list_;
    QLabel* detail_;
    QProgressBar* progress_;
    QPushButton* stop_;
    QPushButton* again_;
    QLineEdit* port_;
    QLineEdit* speed_;
    QLineEdit* init_;
    bool chosen_ = false;   // by the user, or the first modem found
    bool moving_ = false;   // a key of the user's is moving in the list
};
