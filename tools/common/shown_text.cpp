/*
 * Shows bytes as UTF-8 only when decoding them yields no U+FFFD, and makes the same test on the
 * old value to choose the encoding of an edit.
 */
#include "tools/common/shown_text.h"

#include <algorithm>

namespace {

bool ShowsAsUtf8(std::string_view bytes) {
    return !QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()))
                .contains(QChar::ReplacementCharacter);
}

}   // namespace

QString ShownText(std::string_view bytes) {
    const auto size = static_cast<qsizetype>(bytes.size());
    return ShowsAsUtf8(bytes) ? QString::fromUtf8(bytes.data(), size)
                              : QString::fromLatin1(bytes.data(), size);
}

std::string EditedBytes(const QString& text, std::string_view before) {
    if (text == ShownText(before)) return std::string(before);
    const bool latin1 =
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0xff; });
    // With the old byte E9, the edit "éa" gives E9 61, while adding "€" turns the whole text into
    // UTF-8.
    if (!ShowsAsUtf8(before) && latin1) return text.toLatin1().toStdString();
    return text.toStdString();
}
