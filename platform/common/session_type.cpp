#include "platform/common/session_type.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace common {
namespace {

// The combinations of the header's list, in its order; packaging/velmora-dialer.xml
// writes the same ones as nested matches. Each is up to five steps, all of which must be
// found; a step is a mark, or marks separated by "|" of which any one will do. A mark in
// brackets is a section's, one ending in "=" a key's.
constexpr std::string_view SIGNATURES[][5] = {
    {"[Host]", "Phone=", "[Comm]", "Port="},
    {"[Host]", "Phone=", "[Modem]"},
    {"[Comm]", "[Modem]", "Dial timeout=|No dial tone=|No carrier="},
    {"[Month]", "[Total]", "Hours=", "Minutes=", "Seconds="},
};

// ASCII letters only, as the magic's mask folds them: no locale decides.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool MarkAt(std::string_view text, size_t at, std::string_view mark) {
    if (at > text.size() || text.size() - at < mark.size()) return false;
    return std::equal(mark.begin(), mark.end(), text.begin() + static_cast<ptrdiff_t>(at),
                      [](char m, char t) { return Folded(m) == Folded(t); });
}

bool Found(std::string_view text, std::string_view mark) {
    if (mark.front() == '[' && MarkAt(text, 0, mark)) return true;
    for (size_t feed = text.find('\n'); feed != std::string_view::npos;
         feed = text.find('\n', feed + 1))
        if (MarkAt(text, feed + 1, mark)) return true;
    return false;
}

bool StepFound(std::string_view text, std::string_view step) {
    for (;;) {
        const size_t bar = step.find('|');
        if (Found(text, step.substr(0, bar))) return true;
        if (bar == std::string_view::npos) return false;
        step.remove_prefix(bar + 1);
    }
}

}   // namespace

bool IsSessionFileStart(std::string_view start) {
    const std::string_view text = start.substr(0, SESSION_TYPE_EXTENT);
    return std::any_of(std::begin(SIGNATURES), std::end(SIGNATURES), [text](const auto& steps) {
        return std::all_of(std::begin(steps), std::end(steps), [text](std::string_view step) {
            return step.empty() || StepFound(text, step);
        });
    });
}

}   // namespace common
