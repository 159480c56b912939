// A table that stands in a form as one of its fields: Tab and Shift+Tab go on to the
// form's next and previous controls, from the table and from a cell being edited alike
// (a cell's text is kept as it goes), rather than from cell to cell, where a keyboard
// user would be held for as many Tabs as the table has cells (and for ever while
// editing, as the cells wrap around). The arrow keys move between the cells; F2, typing
// or a double click edits one, and Enter ends the edit.
#pragma once

#include <QAbstractItemDelegate>
#include <QTableWidget>

class FieldTable : public QTableWidget {
public:
    FieldTable(int rows, int columns, QWidget* parent = nullptr)
        : QTableWidget(rows, columns, parent) {
        setTabKeyNavigation(false);
    }

protected:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        const bool next = hint == QAbstractItemDelegate::EditNextItem;
        const bool previous = hint == QAbstractItemDelegate::EditPreviousItem;
        QTableWidget::closeEditor(editor, next || previous ? QAbstractItemDelegate::NoHint : hint);
        // The table has the focus back from its editor: from it, on through the form.
        if (next || previous) focusNextPrevChild(next);
    }
};
