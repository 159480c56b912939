// A session file's bytes as the tools show them, and a text the user edits made bytes
// again. A session file is single-byte text: the dialer sends and matches its bytes as
// they are, whatever a desktop would make of them. A value that is UTF-8 shows as such,
// anything else as Latin-1, so that every byte shows as a character of its own and
// nothing shows as U+FFFD.
//
// A text edited in a field goes back to bytes in the way its old value was shown: the
// old bytes themselves when the text is still as shown, Latin-1 when the old value showed
// as Latin-1 and the text has no character beyond it, else UTF-8. A field the user never
// changed therefore gives back the file's bytes, and a value never round-trips through
// Unicode.
#pragma once

#include <QString>

#include <string>
#include <string_view>

QString ShownText(std::string_view bytes);

std::string EditedBytes(const QString& text, std::string_view before);
