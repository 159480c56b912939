// The text rules of profile files: lines, line ends, section headers and keys, blanks and
// quotes, names that match without regard to case, where a key's value is and how a key
// is set in a text, how a value reads as an integer; and the lines of a file as the
// checker sees them, by the same rules.
#include "platform/common/profile_lines.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/profile_file.h"

namespace common {

namespace profile_text {

namespace {

char FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}   // namespace

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}

namespace {

template <typename Visit>
void EachLine(std::string_view file, Visit visit) {
    size_t start = 0;
    while (start < file.size()) {
        size_t end = file.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            visit(Line{file.substr(start), {}});
            break;
        }
        size_t next = file.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        visit(Line{file.substr(start, end - start), file.substr(end, next - end)});
        start = next;
    }
}

}   // namespace

std::vector<Line> SplitLines(std::string_view file) {
    std::vector<Line> lines;
    EachLine(file, [&](const Line& line) { lines.push_back(line); });
    return lines;
}

Parsed ParseLine(std::string_view text) {
    Parsed p;
    std::string_view t = Trim(text);
    if (t.empty() || t.front() == ';') return p;
    if (t.front() == '[') {
        size_t close = t.find(']');
        if (close != std::string_view::npos) {
            p.kind = Kind::Section;
            p.name = Trim(t.substr(1, close - 1));
            return p;
        }
    }
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = Kind::Key;
    p.name = Trim(text.substr(0, eq));
    p.value = text.substr(eq + 1);
    p.equals = eq;
    return p;
}

std::string_view Unquote(std::string_view value) {
    value = Trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

namespace {

// Where a key of a section is, in the first section of that name.
struct Place {
    std::optional<size_t> section;   // the section's header line
    std::optional<size_t> key;       // the key's first line in it
    std::optional<size_t> lastKey;   // the section's last key line
};

Place FindKey(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Place place;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        Parsed p = ParseLine(lines[i].text);
        if (p.kind == Kind::Section) {
            if (inside) break;   // a later section of the same name is never read
            if (SameName(p.name, section)) {
                inside = true;
                place.section = i;
            }
        } else if (p.kind == Kind::Key && inside) {
            place.lastKey = i;
            if (!place.key && SameName(p.name, key)) place.key = i;
        }
    }
    return place;
}

// The value as it goes into the file: in quotes when a reader would otherwise not get it
// back as it is, as blanks around it are trimmed and one pair of quotes taken off.
std::string Stored(std::string_view value) {
    if (Unquote(value) == value) return std::string(value);
    return "\"" + std::string(value) + "\"";
}

}   // namespace

std::optional<std::string_view> FindValue(std::string_view file, std::string_view section,
                                          std::string_view key) {
    std::vector<Line> lines = SplitLines(file);
    Place place = FindKey(lines, section, key);
    if (!place.key) return std::nullopt;
    return Unquote(ParseLine(lines[*place.key].text).value);
}

// Names and values that could not be read back as written: a line end would start a new
// line, '=' in a key would end it early, ']' would end a section's name, and a key that
// begins like a comment or a header would be read as one.
bool CanWrite(std::string_view section, std::string_view key, std::string_view value) {
    auto hasLineEnd = [](std::string_view s) { return s.find_first_of("\r\n") != s.npos; };
    if (hasLineEnd(section) || hasLineEnd(key) || hasLineEnd(value)) return false;
    if (section.find(']') != section.npos) return false;
    if (key.empty() || key.find('=') != key.npos || key.front() == ';' || key.front() == '[')
        return false;
    return true;
}

std::string WithValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view rawValue) {
    const std::string value = Stored(rawValue);
    std::vector<Line> lines = SplitLines(file);
    std::string_view eol = "\n";
    for (const Line& line : lines) {
        if (!line.ending.empty()) {
            eol = line.ending;
            break;
        }
    }

    Place place = FindKey(lines, section, key);
    std::string out;
    out.reserve(file.size() + section.size() + key.size() + value.size() + 8);
    auto emit = [&](size_t i) {
        out += lines[i].text;
        out += lines[i].ending;
    };
    // A line that now gets a successor needs a line end of its own.
    auto emitEnded = [&](size_t i) {
        out += lines[i].text;
        out += lines[i].ending.empty() ? eol : lines[i].ending;
    };

    if (place.key) {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i != *place.key) {
                emit(i);
                continue;
            }
            const Line& line = lines[i];
            Parsed p = ParseLine(line.text);
            // The key as the file spells it, and the blanks the user put after '='.
            size_t valueStart = p.equals + 1;
            while (valueStart < line.text.size() && IsBlank(line.text[valueStart])) ++valueStart;
            out += line.text.substr(0, valueStart);
            out += value;
            out += line.ending;
        }
    } else if (place.section) {
        size_t after = place.lastKey ? *place.lastKey : *place.section;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == after) {
                emitEnded(i);
                out.append(key).append("=").append(value).append(eol);
            } else {
                emit(i);
            }
        }
    } else {
        out.assign(file);
        if (!out.empty() && out.back() != '\n') out += eol;
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(value).append(eol);
    }
    return out;
}

}   // namespace profile_text

using namespace profile_text;

bool ForEachProfileLine(const char* file, const std::function<void(const ProfileLine&)>& visit) {
    std::string text;
    if (file == nullptr || common::ReadProfileFile(file, text) != common::ReadResult::Ok)
        return false;
    ForEachProfileLineOfText(text, visit);
    return true;
}

void ForEachProfileLineOfText(std::string_view text,
                              const std::function<void(const ProfileLine&)>& visit) {
    int number = 0;
    // Line by line, with nothing kept: a file of ten million empty lines costs its text.
    EachLine(text, [&](const Line& line) {
        ProfileLine l;
        l.number = ++number;
        l.text = line.text;
        Parsed p = ParseLine(line.text);
        std::string_view t = Trim(line.text);
        if (p.kind == Kind::Section) {
            l.kind = ProfileLine::Kind::Section;
            l.name = p.name;
        } else if (p.kind == Kind::Key) {
            l.kind = ProfileLine::Kind::Key;
            l.name = p.name;
            l.value = Unquote(p.value);
        } else if (t.empty()) {
            l.kind = ProfileLine::Kind::Blank;
        } else if (t.front() == ';') {
            l.kind = ProfileLine::Kind::Comment;
        }
        visit(l);
    });
}

bool ProfileNamesMatch(std::string_view a, std::string_view b) { return SameName(a, b); }

std::string FoldedProfileName(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = FoldCase(c);
    return out;
}

namespace {

// Blanks, an optional sign and the digits after it, kept to 16 bits as they are read so
// that no length of digits can overflow.
UINT ParseInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    uint32_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
        value = (value * 10 + static_cast<uint32_t>(s[i] - '0')) & 0xFFFFu;
    if (negative) value = (0x10000u - value) & 0xFFFFu;
    return static_cast<UINT>(value);
}

}   // namespace

UINT ProfileIntValue(std::string_view value, int16_t defaultValue) {
    return value.empty() ? static_cast<UINT>(defaultValue) : ParseInt(value);
}

std::optional<std::string> ProfileTextValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
    std::optional<std::string_view> value = FindValue(text, Trim(section), Trim(key));
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::optional<std::string> ProfileTextWithValue(std::string_view text, std::string_view section,
                                                std::string_view key, std::string_view value) {
    if (!CanWrite(section, key, value)) return std::nullopt;
    return WithValue(text, Trim(section), Trim(key), value);
}

}   // namespace common
