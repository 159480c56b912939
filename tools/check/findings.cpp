#include "tools/check/findings.h"

#include <algorithm>

namespace check {

namespace {

// Longer texts are cut; no name the dialer reads comes near this.
constexpr size_t SHOWN = 60;

// The first SHOWN bytes, not ending inside a UTF-8 sequence.
std::string_view Head(std::string_view text) {
    size_t n = SHOWN;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
}

std::string Length(std::string_view text) { return std::to_string(text.size()) + " characters"; }

}   // namespace

std::vector<Finding> Findings::Sorted() && {
    std::stable_sort(found_.begin(), found_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return std::move(found_);
}

std::string Short(std::string_view text) {
    if (text.size() <= SHOWN + 4) return std::string(text);
    return std::string(Head(text)) + "… (" + Length(text) + ")";
}

std::string Quoted(std::string_view text) {
    if (text.size() <= SHOWN + 4) return "\"" + std::string(text) + "\"";
    return "\"" + std::string(Head(text)) + "…\" (" + Length(text) + ")";
}

}   // namespace check
