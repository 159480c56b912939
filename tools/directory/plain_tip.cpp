/*
 * Markup-like text is escaped into rich text; other text passes unchanged.
 */
#include "tools/directory/plain_tip.h"

#include <QTextDocument>

QString PlainTip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text) : text;
}
