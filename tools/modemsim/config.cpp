// LoadConfig: the simulator's INI file, read key by key through the profile functions.
//
// Every key is read as text, numbers included: GetPrivateProfileInt wraps to 16 bits and
// cannot tell a typing error from a 0, and a test that waits for a misread delay is
// hard to debug. A default that no file can hold tells a missing key from an empty one.

#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/profile.h"
#include "tools/modemsim/hayes.h"

namespace modemsim {
namespace {

// Stands for a missing key: Raw passes it as the default and compares the answer with it, so a key
// that is present but empty still counts as present.
constexpr const char* MISSING = "\x01";
// Bounds both loops over numbered keys, whose indices run from 0 to 999.
constexpr int MAX_NUMBERED = 1000;

// Typed reads over one INI file. Text, Integer and Flag return true for a missing key and leave
// the value as it was, so the caller fills in the default beforehand; false means a bad value,
// with error set. Raw alone reports absence.
class Reader {
public:
    explicit Reader(const char* path) : path_(path) {}

    // False when the key is missing (value untouched).
    bool Raw(const char* section, const char* key, std::string& value) {
        char buffer[4096];
        GetPrivateProfileString(section, key, MISSING, buffer, sizeof buffer, path_);
        if (std::strcmp(buffer, MISSING) == 0) return false;
        value = buffer;
        return true;
    }

    bool Text(const char* section, const char* key, std::string& value) {
        std::string raw;
        if (!Raw(section, key, raw)) return true;
        std::string decoded;
        // Decoded into a separate string, so that a bad sequence halfway through leaves the value
        // untouched.
        if (!Unescape(raw, decoded)) return Fail(section, key, "a bad \\ sequence");
        value = decoded;
        return true;
    }

    bool Integer(const char* section, const char* key, int64_t max, int64_t& value) {
        std::string raw;
        if (!Raw(section, key, raw)) return true;
        int64_t v = 0;
        bool any = false;
        for (char c : raw) {
            // Signs, blanks and decimal points fail here too, since only digits pass.
            if (c < '0' || c > '9')
                return Fail(section, key, "not a number from 0 to " + std::to_string(max));
            v = v * 10 + (c - '0');
            // Checked after every digit, so v never exceeds max before the next multiplication and
            // a long run of digits cannot overflow. With max 1, "10" gives 1, then 10, and fails.
            if (v > max) return Fail(section, key, "not a number from 0 to " + std::to_string(max));
            any = true;
        }
        if (!any) return Fail(section, key, "empty, a number is needed");
        value = v;
        return true;
    }

    bool Flag(const char* section, const char* key, bool& value) {
        // Seeded with the current value, because Integer leaves v alone when the key is missing.
        int64_t v = value ? 1 : 0;
        if (!Integer(section, key, 1, v)) return false;
        value = v == 1;
        return true;
    }

    // Returns false so that a caller can record the error and give up in one statement.
    bool Fail(const char* section, const char* key, const std::string& why) {
        error = std::string(path_) + ": [" + section + "] " + key + ": " + why;
        return false;
    }

    std::string error;

private:
    static int HexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    static bool Unescape(const std::string& raw, std::string& out) {
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\') {
                out += raw[i];
                continue;
            }
            // Steps onto the character after the backslash; a backslash at the very end has none
            // and fails.
            if (++i == raw.size()) return false;
            switch (raw[i]) {
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'x': {
                int value = 0, digits = 0;
                // Looks one character ahead and takes at most two hex digits, leaving i on the
                // last one used. "\x414" gives the byte 0x41 and then a plain "4"; "\x5" followed
                // by a non-hex character gives 5.
                while (digits < 2 && i + 1 < raw.size() && HexValue(raw[i + 1]) >= 0) {
                    value = value * 16 + HexValue(raw[++i]);
                    ++digits;
                }
                if (digits == 0) return false;
                out += static_cast<char>(value);
                break;
            }
            default: return false;
            }
        }
        return true;
    }

    // Only the pointer is kept, so the path must outlive the Reader.
    const char* path_;
};

std::string Numbered(const char* word, int n) { return word + std::to_string(n); }

}   // namespace

bool LoadConfig(const char* iniPath, Config& out, std::string& error) {
    // The profile functions answer an unreadable file with the defaults, which would pass for an
    // empty configuration; opening it once first tells the two apart.
    const HFILE file = _lopen(iniPath, OF_READ);
    if (file == HFILE_ERROR) {
        error = std::string(iniPath) + ": cannot be read";
        return false;
    }
    _lclose(file);

    Config c;
    Reader r(iniPath);
    // Integer writes int64_t, so these narrower fields go through locals that start at their
    // defaults.
    int64_t pieceSize = 0, dcdMode = c.dcdMode, dtrMode = c.dtrMode;
    const int64_t maxMs = std::numeric_limits<int32_t>::max();
    // The chain stops at the first bad key, so r.error names that one.
    bool ok = r.Flag("Modem", "Echo", c.echo) && r.Flag("Modem", "Verbose", c.verbose) &&
              r.Integer("Modem", "AnswerDelay", maxMs, c.answerDelayMs) &&
              r.Integer("Modem", "PieceSize", 65535, pieceSize) &&
              r.Integer("Modem", "PieceGap", maxMs, c.pieceGapMs) &&
              r.Integer("Modem", "GuardTime", maxMs, c.guardMs) &&
              r.Flag("Modem", "EscapeWithoutGuard", c.escapeWithoutGuard) &&
              r.Text("Modem", "Identity", c.identity) &&
              r.Integer("Modem", "DcdMode", 1, dcdMode) &&
              r.Integer("Modem", "DtrMode", 3, dtrMode) &&
              r.Integer("Dial", "ConnectDelay", maxMs, c.connectDelayMs) &&
              r.Text("Dial", "Default", c.defaultResult) && r.Text("Host", "Banner", c.banner) &&
              r.Text("Host", "Refusal", c.refusal) && r.Text("Host", "Welcome", c.welcome) &&
              r.Text("Host", "SendFile", c.sendFile);
    c.pieceSize = static_cast<size_t>(pieceSize);
    c.dcdMode = static_cast<int>(dcdMode);
    c.dtrMode = static_cast<int>(dtrMode);
    if (ok && !IsDialResult(c.defaultResult)) ok = r.Fail("Dial", "Default", "not a dial result");

    for (int n = 0; ok && n < MAX_NUMBERED; ++n) {
        const std::string numberKey = Numbered("Number", n), resultKey = Numbered("Result", n);
        std::string number, result;
        // The first missing index ends the list: with Number0 and Number2 only, Number2 is not
        // read.
        if (!r.Raw("Dial", numberKey.c_str(), number)) break;
        NumberResult entry;
        // Keeps the digits only, so "555-1234" is stored as "5551234".
        for (char ch : number)
            if (ch >= '0' && ch <= '9') entry.number += ch;
        if (entry.number.empty())
            ok = r.Fail("Dial", numberKey.c_str(), "no digits in the number");
        else if (!r.Raw("Dial", resultKey.c_str(), entry.result))
            ok = r.Fail("Dial", resultKey.c_str(), "missing");
        else if (!IsDialResult(entry.result))
            ok = r.Fail("Dial", resultKey.c_str(), "not a dial result");
        else
            c.numbers.push_back(entry);
    }

    for (int n = 0; ok && n < MAX_NUMBERED; ++n) {
        const std::string promptKey = Numbered("Prompt", n), expectKey = Numbered("Expect", n);
        std::string probe;
        // Either key alone makes a step. A prompt without an Expect leaves expect empty, which
        // accepts any line. The probe only tests for presence; Text reads the keys again and
        // decodes them.
        if (!r.Raw("Host", promptKey.c_str(), probe) && !r.Raw("Host", expectKey.c_str(), probe))
            break;
        HostStep step;
        ok = r.Text("Host", promptKey.c_str(), step.prompt) &&
             r.Text("Host", expectKey.c_str(), step.expect);
        if (ok) c.steps.push_back(step);
    }

    if (!ok) {
        error = r.error;
        return false;
    }
    // The only write to out, reached once every check has passed.
    out = std::move(c);
    return true;
}

}   // namespace modemsim
