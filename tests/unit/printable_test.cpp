// The printable form of texts that reach a terminal or the trace: hostile bytes from a
// session file or a modem (C0 and C1 controls, raw and in UTF-8) are escaped, and the
// letters of real texts, UTF-8 or another encoding, are kept.
#include "platform/common/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* name;
    std::string in;
    std::string out;
};

const Case PRINTABLE_CASES[] = {
    {"plain text", "ATDT555-1234", "ATDT555-1234"},
    {"C0: ESC, BEL, CR LF, TAB, NUL", std::string("\x1b[2J\a\r\n\t\0x", 10),
     "\\x1B[2J\\x07\\x0D\\x0A\\x09\\x00x"},
    {"DEL",
     "a\x7f"
     "b",
     "a\\x7Fb"},
    {"raw OSC retitling the terminal",
     "\x9d"
     "0;TITLE\x9c",
     "\\x9D0;TITLE\\x9C"},
    {"raw CSI and the edges of C1",
     "\x9b"
     "2J\x80\x9f",
     "\\x9B2J\\x80\\x9F"},
    {"OSC and ST in UTF-8",
     "\xc2\x9d"
     "0;TITLE\xc2\x9c",
     "\\xC2\\x9D0;TITLE\\xC2\\x9C"},
    {"U+0080 in UTF-8", "\xc2\x80", "\\xC2\\x80"},
    {"U+00A0 and U+00E9 in UTF-8 are letters", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
    {"an em dash keeps its 0x80 and 0x94", "a \xe2\x80\x94 b", "a \xe2\x80\x94 b"},
    {"four bytes", "\xf0\x9f\x93\x9e", "\xf0\x9f\x93\x9e"},
    {"Latin-1 letters", "Caf\xe9 \xa0\xff", "Caf\xe9 \xa0\xff"},
    {"a cut sequence before a C1 byte", "\xe2\x80", "\xe2\\x80"},
    {"a cut sequence at the end", "x\xc2", "x\xc2"},
    {"an overlong C1 (C1 9D) is no letter", "\xc1\x9d", "\xc1\\x9D"},
    {"an overlong three-byte form", "\xe0\x82\x9d", "\xe0\\x82\\x9D"},
    {"a surrogate", "\xed\xa0\x80", "\xed\xa0\\x80"},
    {"beyond U+10FFFF", "\xf4\x90\x80\x80", "\xf4\\x90\\x80\\x80"},
    {"a lead byte before ESC", "\xc2\x1b[0m", "\xc2\\x1B[0m"},
};

TEST(Printable, EscapesEveryControlAndKeepsTheLetters) {
    for (const Case& c : PRINTABLE_CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::Printable(c.in), c.out);
        // Written as it is shown, nothing is escaped twice.
        EXPECT_EQ(common::Printable(c.out), c.out);
    }
}

}   // namespace
