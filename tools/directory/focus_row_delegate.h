// How the list's rows are drawn so that a user sees where the keyboard's focus is: the
// row that the keys move (the current row) is framed across its whole width while the
// list has the focus, and the selected row of a list without the focus is drawn in a
// paler highlight, as the desktop's own lists show a selection that waits. The style's
// own mark (a thin frame about one cell, drawn only after a Tab press) says neither.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

class FocusRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit FocusRowDelegate(QAbstractItemView* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    QAbstractItemView* view_;
};
