// The text rules of profile files: lines, line ends, section headers and keys, blanks and
// quotes, names that match without regard to case; and the lines of a file as the
// checker sees them, by the same rules.
#include "platform/common/profile_lines.h"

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

}   // namespace common
