// A tooltip of a text from outside (a dialer's reason, a modem's answer, a file's path)
// that shows as the text it is. Qt shows a tooltip as rich text whenever it looks like
// markup ("<b>", "<img src=...>"), and an item view's tooltip has no text format of its
// own: such a text is given as markup that says it, escaped; any other text as it is.
#pragma once

#include <QString>

QString PlainTip(const QString& text);
