/*
 * Holds the table of session file keys and the functions that search it. A search compares the
 * section, then lets KeyMatches compare the name, where a row with "%i" stands for a whole family
 * of numbered keys. The table is scanned from the top and the first match wins, so the order of
 * rows matters wherever two of them match the same key.
 */
#include "tools/common/keys.h"

#include "platform/common/profile_lines.h"
#include "sequencer/dial_slots.h"
#include "serial/response_slots.h"

namespace {

// The size counts one place more than the text may fill, as the readers cut to size - 1. The
// integer default is a filler that text keys do not use.
constexpr SessionKey Text(const char* section, const char* name, const char* def, int16_t size,
                          const char* meaning, KeySize rule = KeySize::Fixed) {
    return {section, name, KeyUse::Text, def, 0, size, rule, false, meaning};
}
constexpr SessionKey DialResult(const char* name, const char* def, DialSlot slot,
                                const char* meaning) {
    // Text leaves dialSlot at its initial value, so the slot is filled in on the finished row.
    SessionKey key = Text("Modem", name, def, RESPONSE_TEXT_SIZE, meaning);
    key.dialSlot = slot;
    return key;
}
// Integer rows carry no text default and size 0, so code that works with size - 1 must check for
// KeyUse::Text first. The state flag is set only by the rows of Window, Month and Total.
constexpr SessionKey Int(const char* section, const char* name, KeyUse use, int16_t def,
                         const char* meaning, bool state = false) {
    return {section, name, use, nullptr, def, 0, KeySize::Fixed, state, meaning};
}

}   // namespace

// Host Phone stands here twice, once as shown and once as dialled. A plain search finds the first,
// with size 80; the second is found only by passing the first as after. Swapping the two would
// change what every plain search for Phone returns.
const SessionKey SessionKeys[] = {
    Text("Comm", "Port", "COM1:", 6, "name of the serial device to open"),
    Int("Comm", "Speed", KeyUse::Unsigned, 19200, "line speed in bits per second"),
    Int("Comm", "Databits", KeyUse::Low8, 8, "data bits per character"),
    Int("Comm", "Parity", KeyUse::Low8, 0, "parity: 0 none, 1 odd, 2 even, 3 mark, 4 space"),
    Int("Comm", "StopBits", KeyUse::Low8, 0, "stop bits: 0 one, 1 one and a half, 2 two"),
    Int("Comm", "RlsTimeout", KeyUse::Unsigned, 0, "longest wait for carrier detect, ms"),
    Int("Comm", "CtsTimeout", KeyUse::Unsigned, 0, "longest wait for CTS, ms"),
    Int("Comm", "DsrTimeout", KeyUse::Unsigned, 0, "longest wait for DSR, ms"),
    Int("Comm", "fRtsDisable", KeyUse::Bit0, 0, "1: RTS stays low"),
    Int("Comm", "fParity", KeyUse::Bit0, 0, "parity checking"),
    Int("Comm", "OutxCtsFlow", KeyUse::Bit0, 1, "output waits while CTS is off"),
    Int("Comm", "OutxDsrFlow", KeyUse::Bit0, 0, "output waits while DSR is off"),
    Int("Comm", "fDtrDisable", KeyUse::Bit0, 0, "1: DTR stays low"),
    Int("Comm", "fOutX", KeyUse::Bit0, 1, "XON/XOFF output flow control"),
    Int("Comm", "fInX", KeyUse::Bit0, 0, "XON/XOFF input flow control"),
    Int("Comm", "fDtrFlow", KeyUse::Bit0, 0, "DTR input flow control"),
    Int("Comm", "fRtsFlow", KeyUse::Bit0, 0, "RTS input flow control"),

    Text("Modem", "Init", "", 20, "initialisation command"),
    Text("Modem", "OK", "", RESPONSE_TEXT_SIZE, "the modem's answer that ends initialisation"),
    Int("Modem", "MaxRetry", KeyUse::Signed, 10, "redials allowed after failure texts"),
    DialResult("Busy", "BUSY", SLOT_BUSY, "failure text: line busy"),
    DialResult("No dial tone", "NO DIAL TONE", SLOT_NO_DIAL_TONE, "failure text: no dial tone"),
    DialResult("No carrier", "NO CARRIER", SLOT_NO_CARRIER, "failure text: no carrier"),
    DialResult("Error", "ERROR", SLOT_ERROR, "failure text: command refused"),
    DialResult("Connect", "CONNECT", SLOT_CONNECT, "text that shows the connection stands"),
    Text("Modem", "Dial", "ATDT", DIAL_BUFFER, "dial prefix; the phone number follows it"),
    Int("Modem", "Dial timeout", KeyUse::Signed, 60, "seconds to wait for the dial's answer"),
    Text("Modem", "Escape", "+++", 80, "escape text back to command mode, sent without line end"),
    Text("Modem", "Hangup", "ATH", 80, "hang-up command"),

    Text("Device", "Hangup", "+++ATH", 80, "line sent when the window closes"),

    Text("Host", "Name", "", 80, "the host's name, shown beside \"Calling:\""),
    Text("Host", "Phone", "", 80, "the telephone number, as shown"),
    Text("Host", "Phone", "", DIAL_BUFFER, "the telephone number, as dialled after the prefix",
         KeySize::AfterDialPrefix),

    Text("Login", "Expect%i", "", RESPONSE_TEXT_SIZE, "step n: the text awaited from the host"),
    Text("Login", "Wrong%i", "", RESPONSE_TEXT_SIZE,
         "at step n + 1: the host's refusal of step n's answer"),
    Text("Login", "Respond%i", "", RESPONSE_TEXT_SIZE,
         "step n: the answer; empty: the user is asked"),
    Int("Login", "Secret%i", KeyUse::Signed, 1, "step n: not 0 masks the typed answer"),
    Int("Login", "Goto%i", KeyUse::Signed, 0, "where a refusal of step n's answer goes on"),

    Text("Execute", "Program%i", "", 256, "command line of a program to start, in turn"),

    Int("Window", "XPosition", KeyUse::Signed, 0, "status window's left edge", true),
    Int("Window", "YPosition", KeyUse::Signed, 0, "status window's top edge", true),
    Int("Month", "Last", KeyUse::Signed, 1, "day of the month of the last start", true),
    Int("Month", "Calls", KeyUse::Signed, 0, "connected calls this month", true),
    Int("Month", "Hours", KeyUse::Signed, 0, "this month's call time", true),
    Int("Month", "Minutes", KeyUse::Signed, 0, "this month's call time", true),
    Int("Month", "Seconds", KeyUse::Signed, 0, "this month's call time", true),
    Int("Total", "Calls", KeyUse::Signed, 0, "connected calls in all", true),
    Int("Total", "Hours", KeyUse::Signed, 0, "call time in all", true),
    Int("Total", "Minutes", KeyUse::Signed, 0, "call time in all", true),
    Int("Total", "Seconds", KeyUse::Signed, 0, "call time in all", true),
};
const size_t SessionKeyCount = sizeof SessionKeys / sizeof SessionKeys[0];

// Tells whether a key from a file belongs to this row. The number is written only when a pattern
// row matches; a plain row returns without touching it, so a caller that reads it must know that
// the row is a pattern or set it beforehand.
bool KeyMatches(const SessionKey& entry, std::string_view key, int* number) {
    std::string_view name = entry.name;
    size_t mark = name.find("%i");
    if (mark == std::string_view::npos) return common::ProfileNamesMatch(name, key);
    std::string_view word = name.substr(0, mark);
    // The key must be longer than the word, so a bare "Expect" does not match "Expect%i". This
    // also ensures that there is a first character to look at below.
    if (key.size() <= word.size() || !common::ProfileNamesMatch(word, key.substr(0, word.size())))
        return false;
    std::string_view digits = key.substr(word.size());
    bool negative = digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    // The program forms the name with "%i" of a 16-bit number: no sign but '-', no
    // leading zero, no "-0".
    if (digits.empty() || digits.size() > 5 ||
        (digits.front() == '0' && (digits.size() > 1 || negative)))
        return false;
    // With five characters at most, n stays within 99999 and cannot overflow; the range test after
    // the loop then turns away numbers such as 40000.
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + (c - '0');
    }
    // The sign goes on before the range test, so that "Goto-32768" is accepted while "Goto32768"
    // is not.
    if (negative) n = -n;
    if (n < -32768 || n > 32767) return false;
    if (number) *number = n;
    return true;
}

bool IsSessionSection(std::string_view section) {
    for (size_t i = 0; i < SessionKeyCount; ++i)
        if (common::ProfileNamesMatch(SessionKeys[i].section, section)) return true;
    return false;
}

// Gives the first matching row below after, or from the top when after is null. Passing each
// result back in walks through all rows for a key until null comes back. The position is worked
// out by pointer subtraction, so after must point into SessionKeys itself, not to a copy of a row.
const SessionKey* FindSessionKey(std::string_view section, std::string_view key,
                                 const SessionKey* after) {
    size_t start = after ? static_cast<size_t>(after - SessionKeys) + 1 : 0;
    // With the last row as after, start equals the count and the loop does not run.
    for (size_t i = start; i < SessionKeyCount; ++i)
        if (common::ProfileNamesMatch(SessionKeys[i].section, section) &&
            KeyMatches(SessionKeys[i], key))
            return &SessionKeys[i];
    return nullptr;
}

bool IsPattern(const SessionKey& entry) {
    return std::string_view(entry.name).find("%i") != std::string_view::npos;
}

// Gives "Expect" for "Expect%i". A name without "%i" comes back whole, as find then gives npos and
// substr takes everything. The view points into the entry's name and does not own it. To get from
// a word back to its row, a number must be added, as in "Expect0", because KeyMatches refuses the
// bare word.
std::string_view PatternWord(const SessionKey& entry) {
    std::string_view name = entry.name;
    return name.substr(0, name.find("%i"));
}
