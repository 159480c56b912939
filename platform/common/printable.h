// Texts from a file, a device or the command line made safe to show on a terminal or to
// write into the trace: a terminal takes C0 controls (ESC, BEL), DEL and the C1 controls
// (CSI 0x9B, OSC 0x9D, ST 0x9C; raw bytes in an 8-bit terminal, U+0080 to U+009F encoded
// in UTF-8 in a UTF-8 one) as commands, so that a session file or a modem's answer could
// retitle the window, move the cursor or clear the screen. Each byte of such a control is
// written as \xNN instead; everything else stays as it is: printable ASCII, valid UTF-8
// above U+009F, and the bytes of another encoding (Latin-1 "é"), which no terminal
// obeys.
//
//   Printable(text)   the text with every control escaped
#pragma once

#include <string>
#include <string_view>

namespace common {

std::string Printable(std::string_view text);

}   // namespace common
