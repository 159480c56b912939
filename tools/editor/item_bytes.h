// A cell of the steps table or a line of the program list that shows a file's bytes: the
// item keeps the bytes it was made from beside the text it shows (tools/common/shown_text.h),
// so that an item the user leaves as it is gives back the file's bytes, and an edited one
// is made bytes again in the way its old value was shown.
#pragma once

#include <QByteArray>
#include <QVariant>

#include <string>

#include "tools/common/shown_text.h"

template <class Item>
Item* ItemOfBytes(const std::string& bytes) {
    auto* item = new Item(ShownText(bytes));
    item->setData(Qt::UserRole, QByteArray::fromStdString(bytes));
    return item;
}

template <class Item>
std::string BytesOf(const Item* item) {
    return EditedBytes(item->text(), item->data(Qt::UserRole).toByteArray().toStdString());
}
