/*
 * Converts text in two single-byte charsets to UTF-8, and maps charset names to enum values and
 * back. Both name lookups walk the one NAMES table, so a new alias is one new row. The converter
 * sends each byte from 0x80 up through the CP437 table or, for Latin-1, takes it as its own code
 * point, and then encodes it. Nothing is kept between calls.
 */
#include "tools/charset/host_charset.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace charset {
namespace {

// The code points of CP437's bytes 0x80 to 0xFF.
constexpr char16_t CP437_UPPER[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,   // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,   // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,   // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,   // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,   // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,   // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,   // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,   // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,   // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,   // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,   // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,   // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,   // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,   // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,   // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,   // 0xF8
};

// Names here must be in upper case: HostCharsetNamed folds only the name it is given.
struct Named {
    const char* name;
    HostCharset charset;
};

// The first name of each charset is the one it is written with.
constexpr Named NAMES[] = {
    {"UTF-8", HostCharset::Utf8},        {"CP437", HostCharset::Cp437},
    {"ISO-8859-1", HostCharset::Latin1}, {"IBM437", HostCharset::Cp437},
    {"LATIN1", HostCharset::Latin1},
};

// Three bytes cover the whole range of char16_t. CP437 byte 0xB1 is 0x2592, which comes out as E2
// 96 92.
void AppendCodePoint(char16_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}   // namespace

const char* HostCharsetName(HostCharset charset) {
    for (const Named& n : NAMES)
        if (n.charset == charset) return n.name;
    // Reached only by a value that has no row in NAMES.
    return "UTF-8";
}

std::optional<HostCharset> HostCharsetNamed(std::string_view name) {
    for (const Named& n : NAMES) {
        const std::string_view known = n.name;
        // The four-iterator form also compares lengths, so "CP43" or an empty name matches
        // nothing.
        if (std::equal(name.begin(), name.end(), known.begin(), known.end(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            }))
            return n.charset;
    }
    return std::nullopt;
}

void AppendUtf8(HostCharset charset, std::string_view text, std::string& out) {
    if (charset == HostCharset::Utf8) {
        out += text;
        return;
    }
    // Three bytes per input byte is the worst case, so the loop never reallocates.
    out.reserve(out.size() + text.size() * 3);
    for (char b : text) {
        // Where char is signed, 0x80 would be negative, pass the ASCII test and go out
        // unconverted.
        const auto byte = static_cast<uint8_t>(b);
        if (byte < 0x80)
            out += b;
        else
            AppendCodePoint(charset == HostCharset::Cp437 ? CP437_UPPER[byte - 0x80] : byte, out);
    }
}

}   // namespace charset
