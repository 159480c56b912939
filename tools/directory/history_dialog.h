// The history of one session's runs (history_model.h), in a dialog of its own: a table of
// the runs, newest first, sorted by any column, and Export as CSV (history_csv.h). The
// history is read off the window's thread (history_keeper.h) and read again when a run
// of the session ends while the dialog is open. Every text from outside (the host's
// name, the file's path, the dialer's reasons) shows as plain text.
#pragma once

#include <QDialog>
#include <QString>

#include "tools/directory/run_history.h"

class HistoryKeeper;
class HistoryModel;
class QLabel;
class QPushButton;
class QTableView;

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    HistoryDialog(const QString& session, const QString& host, HistoryKeeper* keeper,
                  QWidget* parent = nullptr);

    HistoryModel* Model() const { return model_; }

signals:
    // The runs read are in the table.
    void Shown();

private:
    void Take(const QString& session, const directory::History& history);
    void Export();

    QString session_;
    QString host_;
    HistoryKeeper* keeper_;
    HistoryModel* model_;
    QTableView* view_;
    QLabel* count_;
    QPushButton* export_;
};
