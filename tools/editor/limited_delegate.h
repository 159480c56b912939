// The cells of the editor's tables and lists (login steps, program lines) edited in a
// field that takes no more than the dialer reads of the key, and only what a validator
// allows (a step number), as the bound fields of field_bindings.h do.
#pragma once

#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QValidator>

class LimitedDelegate : public QStyledItemDelegate {
public:
    LimitedDelegate(int most, QValidator* validator, QObject* parent)
        : QStyledItemDelegate(parent), most_(most), validator_(validator) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            if (most_ > 0) edit->setMaxLength(most_);
            if (validator_) edit->setValidator(validator_);
        }
        return editor;
    }

private:
    int most_;
    QValidator* validator_;
};
