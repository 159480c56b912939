// The character sets a host may send, turned into UTF-8 for the desktop's terminal.
//
// A BBS sends CP437, the code page of the PC's text screen: box drawing, shades and blocks
// in the bytes 0x80 to 0xFF, and ANSI colours as escape sequences. Its bytes below 0x80
// are ASCII, control characters included, so ESC and the sequences it starts pass as
// they are; only the upper half is looked up. Latin-1 (ISO-8859-1) is each byte's own
// code point. Every byte stands alone in both, so a text may be cut anywhere: a read
// that ends in the middle of an escape sequence converts as well as a whole one.
//
// The names are the ones iconv(1) uses, and the ones the session editor writes into the
// terminal's command line for velmora-charset.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace charset {

enum class HostCharset { Utf8, Cp437, Latin1 };

// "UTF-8", "CP437", "ISO-8859-1".
const char* HostCharsetName(HostCharset charset);
// The charset of a name, in any case; also "IBM437" and "LATIN1". None for any other.
std::optional<HostCharset> HostCharsetNamed(std::string_view name);

// Appends the text, in the host's charset, to out as UTF-8. UTF-8 is appended as it is.
void AppendUtf8(HostCharset charset, std::string_view text, std::string& out);

}   // namespace charset
