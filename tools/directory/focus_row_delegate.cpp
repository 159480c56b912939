#include "tools/directory/focus_row_delegate.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace {

// The frame's width in device-independent pixels: seen at a glance, and no text covered.
constexpr int FRAME = 2;

}   // namespace

FocusRowDelegate::FocusRowDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view), view_(view) {
    view->installEventFilter(this);
}

bool FocusRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The view itself draws again only its current cell when the focus comes or goes;
    // the frame and the selection span the row.
    if (watched == view_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        view_->viewport()->update();
    // Not QStyledItemDelegate's filter, which takes the view for an editor and its Tab for
    // the end of an edit.
    return false;
}

void FocusRowDelegate::initStyleOption(QStyleOptionViewItem* option,
                                       const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The row's frame stands for the style's mark of one cell.
    option->state &= ~QStyle::State_HasFocus;
    if (!view_->hasFocus() && (option->state & QStyle::State_Selected)) {
        QPalette& palette = option->palette;
        const QColor highlight = palette.color(QPalette::Highlight);
        const QColor base = palette.color(QPalette::Base);
        const QColor pale((highlight.red() + base.red() * 2) / 3,
                          (highlight.green() + base.green() * 2) / 3,
                          (highlight.blue() + base.blue() * 2) / 3);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            palette.setColor(group, QPalette::Highlight, pale);
            palette.setColor(group, QPalette::HighlightedText, palette.color(QPalette::Text));
        }
    }
}

void FocusRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const QModelIndex current = view_->currentIndex();
    if (!view_->hasFocus() || !current.isValid() || current.row() != index.row()) return;
    // The frame's top and bottom in every cell of the row, its sides in the first and the
    // last column shown.
    int first = 0, last = index.model()->columnCount(index.parent()) - 1;
    if (auto* table = qobject_cast<QTableView*>(view_)) {
        const QHeaderView* header = table->horizontalHeader();
        first = header->logicalIndex(0);
        last = header->logicalIndex(header->count() - 1);
        while (first >= 0 && header->isSectionHidden(first))
            first = header->logicalIndex(header->visualIndex(first) + 1);
        while (last >= 0 && header->isSectionHidden(last))
            last = header->logicalIndex(header->visualIndex(last) - 1);
    }
    const QRect r = option.rect;
    const QColor colour = option.palette.color(QPalette::Text);
    painter->save();
    painter->fillRect(QRect(r.left(), r.top(), r.width(), FRAME), colour);
    painter->fillRect(QRect(r.left(), r.bottom() - FRAME + 1, r.width(), FRAME), colour);
    if (index.column() == first)
        painter->fillRect(QRect(r.left(), r.top(), FRAME, r.height()), colour);
    if (index.column() == last)
        painter->fillRect(QRect(r.right() - FRAME + 1, r.top(), FRAME, r.height()), colour);
    painter->restore();
}
