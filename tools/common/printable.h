// Texts that came from a file or a device, made safe to show on a terminal: printable
// bytes as they are (UTF-8 included), control bytes as \xNN, so that no escape sequence
// in a session file or a modem's answer reaches the user's terminal.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

inline std::string Printable(std::string_view s) {
    std::string out;
    for (unsigned char c : s) {
        if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}
