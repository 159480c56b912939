// Texts the dialer cuts to their buffers, numbers that are not what they look like, and
// line settings that the port set-up refuses or reads as another speed.
#include <optional>
#include <string_view>

#include "platform/common/line_speeds.h"
#include "tools/check/checks.h"
#include "tools/check/port_settings.h"
#include "tools/common/key_value.h"

namespace check {

namespace {

// Both sides use the table's own spelling, not the file's, so an exact comparison is enough here.
bool IsSpeed(const SessionKey& k) {
    return std::string_view(k.section) == "Comm" && std::string_view(k.name) == "Speed";
}

void CheckText(const Present& p, Findings& findings) {
    const SessionKey& k = *p.entry;
    if (k.sizeRule != KeySize::Fixed) return;   // the dial command: modem.cpp
    // The text can fill all but one place of the buffer. Port has size 6, so the six characters of
    // "COM10:" are one too many and the finding shows "COM10" as what is used.
    size_t most = static_cast<size_t>(k.size - 1);
    if (p.value.size() > most)
        findings.Add(p.line, Severity::Warning,
                     p.name + " is " + std::to_string(p.value.size()) +
                         " characters, more than the " + std::to_string(most) +
                         " the dialer reads; it uses " + Quoted(p.value.substr(0, most)));
}

// Scans the text for what it appears to say, asks keys.ReadInt for what the dialer gets, and
// reports where the two part. A value without digits, one with trailing text and one that wraps
// each return after their finding, so the test of low bits at the end sees only a whole number.
void CheckNumber(const FileKeys& keys, const Present& p, Findings& findings) {
    if (p.value.empty()) return;   // an empty value reads the default
    std::string_view s = p.value;
    size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    size_t digitsStart = i;
    long long value = 0;
    // Stops adding digits once value reaches 100000000, so it never exceeds 999999999 and cannot
    // overflow however long the text is. That is still far outside 16 bits, so the range test
    // below stays right. The next loop skips the remaining digits, so that they are not taken for
    // trailing text.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && value < 100000000)
        value = value * 10 + (s[i++] - '0');
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (negative) value = -value;
    const SessionKey& k = *p.entry;
    // Looked up by p.name, since the entry's own name may be a pattern such as "Goto%i".
    int16_t read = keys.ReadInt(k.section, p.name);
    std::string uses = std::to_string(KeyUsedValue(k.use, read));
    std::optional<unsigned> rate;
    if (IsSpeed(k)) rate = common::RateFor(static_cast<UINT>(read));
    bool otherRate = rate && *rate != static_cast<uint16_t>(read);
    if (otherRate) uses += ", which stands for " + std::to_string(*rate) + " bit/s";
    std::string given = p.name + "=" + Short(p.value);
    if (i == digitsStart) {
        findings.Add(p.line, Severity::Warning,
                     given + " is not a number; the dialer uses " + uses);
        return;
    }
    if (i < s.size()) {
        findings.Add(p.line, Severity::Warning,
                     given + " is not a plain number; the dialer reads up to " +
                         Quoted(s.substr(0, i)) + " and uses " + uses);
        return;
    }
    // Only Unsigned keys may go up to 65535; the others, Low8 and Bit0 included, are held to the
    // signed range. Databits=40000 is therefore reported as wrapping and never gets as far as the
    // low 8 bits.
    bool wraps =
        k.use == KeyUse::Unsigned ? value < 0 || value > 65535 : value < -32768 || value > 32767;
    // 115200 leaves 49664 in 16 bits. When RateFor turns that back into the number written, the
    // port runs at the speed asked for and nothing is reported.
    if (wraps && rate && *rate == value)
        wraps = false;   // 115200 and the like
    else if (!wraps && otherRate)
        // What a rate above 16 bits leaves in them (2304 of 4000000) is read as that rate.
        findings.Add(p.line, Severity::Warning,
                     given + " stands for " + std::to_string(*rate) + " bit/s (what " +
                         std::to_string(*rate) +
                         " leaves in 16 bits); the dialer sets the port to " +
                         std::to_string(*rate) + " bit/s, not " + std::to_string(value));
    if (wraps) {
        findings.Add(p.line, Severity::Warning,
                     given + " does not fit in 16 bits; it wraps and the dialer uses " + uses);
        return;
    }
    // Databits=264 keeps 8 in its low 8 bits and fParity=2 keeps 0 in its lowest bit; both differ
    // from the number read, so both are reported.
    long long wrapped = k.use == KeyUse::Unsigned ? static_cast<uint16_t>(read) : read;
    if ((k.use == KeyUse::Low8 && (wrapped & 0xFF) != wrapped) ||
        (k.use == KeyUse::Bit0 && (wrapped & 1) != wrapped))
        findings.Add(p.line, Severity::Warning,
                     given + ": only its " +
                         (k.use == KeyUse::Low8 ? "low 8 bits count" : "lowest bit counts") +
                         "; the dialer uses " + uses);
}

const std::string FAILED = "\"Failed to initialize port!\"";

// The speed the port is set to, from what the dialer reads.
void CheckSpeed(const FileKeys& keys, Findings& findings) {
    const Present* p = keys.Find("Comm", "Speed");
    if (!p || p->value.empty()) return;
    UINT read = static_cast<UINT>(keys.ReadInt("Comm", "Speed"));
    if (!common::RateFor(read))
        findings.Add(p->line, Severity::Error,
                     p->name + "=" + Short(p->value) + " reads as " + std::to_string(read) +
                         ", which is no line speed the port takes; the dialer will say " + FAILED);
}

// Byte fields that no port can take: the set-up refuses them before the device is asked.
void CheckSettings(const FileKeys& keys, Findings& findings) {
    for (const PortSetting& s : PORT_SETTINGS) {
        const Present* p = keys.Find("Comm", s.key);
        if (!p) continue;
        // The range is tested on the value after KeyUsedValue, not on the text: for a Low8 key,
        // 256 counts as 0.
        int uses = KeyUsedValue(p->entry->use, keys.ReadInt("Comm", s.key));
        if (uses >= s.lowest && uses <= s.highest) continue;
        std::string given = p->name + "=" + Short(p->value);
        // Compared as text, so a value such as "08" also gets the number spelt out.
        if (std::to_string(uses) != p->value)
            given += " (the dialer uses " + std::to_string(uses) + ")";
        findings.Add(p->line, Severity::Error,
                     given + ": the port set-up takes " + s.takes + ", and refuses " +
                         std::to_string(uses) + "; the dialer will say " + FAILED);
    }
}

}   // namespace

// Each key is first judged by itself, then the port settings are looked up by name. One key can so
// get a Warning for how its number reads and an Error because the port refuses the result.
void CheckValues(const FileKeys& keys, Findings& findings) {
    for (const Present& p : keys.All()) {
        if (p.entry->use == KeyUse::Text)
            CheckText(p, findings);
        else
            CheckNumber(keys, p, findings);
    }
    CheckSpeed(keys, findings);
    CheckSettings(keys, findings);
}

}   // namespace check
