/*
 * Finds the known key or section that a misspelt name most likely stands for, by counting the
 * edits between the two. Each search walks the key table, lets Near throw out candidates that are
 * too far off, and keeps the closest; an empty result means there is nothing to suggest.
 */
#include "tools/check/nearest.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/common/profile_lines.h"
#include "tools/common/keys.h"

namespace check {

namespace {

constexpr size_t MOST_EDITS = 2;

size_t Gap(size_t a, size_t b) { return a > b ? a - b : b - a; }

// Edits from a to b, or SIZE_MAX when their lengths alone need more than MOST_EDITS.
size_t Distance(std::string_view a, std::string_view b) {
    // Each edit changes the length by at most one, so the gap is a lower bound. Testing it first
    // also spares a huge name the table below, whose size is the product of both lengths.
    if (Gap(a.size(), b.size()) > MOST_EDITS) return SIZE_MAX;
    std::string x = common::FoldedProfileName(a), y = common::FoldedProfileName(b);
    std::vector<std::vector<size_t>> d(x.size() + 1, std::vector<size_t>(y.size() + 1));
    for (size_t i = 0; i <= x.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= y.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= x.size(); ++i) {
        for (size_t j = 1; j <= y.size(); ++j) {
            size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // Two neighbouring letters swapped count as one edit, not two: "Dail" is 1 away from
            // "Dial".
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[x.size()][y.size()];
}

// Close enough to be a typing error rather than another word.
bool Near(std::string_view typed, std::string_view known, size_t distance) {
    // One edit needs a name of at least 3 characters, two need 6, so "O" does not suggest "OK".
    // Distance 0 is refused because it would suggest the same name again.
    return distance > 0 && distance <= MOST_EDITS &&
           distance * 3 <= std::max(typed.size(), known.size());
}

}   // namespace

std::pair<std::string_view, std::string_view> SplitNumber(std::string_view key) {
    size_t end = key.size();
    while (end > 0 && key[end - 1] >= '0' && key[end - 1] <= '9') --end;
    if (end == key.size()) return {key, {}};
    // A minus belongs to the number only when digits follow it: "Expect-3" splits into "Expect"
    // and "-3", while "Expect-" stays whole.
    if (end > 0 && key[end - 1] == '-') --end;
    return {key.substr(0, end), key.substr(end)};
}

std::string NearestKey(std::string_view section, std::string_view key) {
    auto [word, digits] = SplitNumber(key);
    std::string best;
    size_t bestDistance = SIZE_MAX;
    for (size_t i = 0; i < SessionKeyCount; ++i) {
        const SessionKey& k = SessionKeys[i];
        if (!common::ProfileNamesMatch(k.section, section)) continue;
        std::string candidate;
        size_t d;
        if (IsPattern(k)) {
            if (digits.empty()) continue;
            d = Distance(word, PatternWord(k));
            if (!Near(word, PatternWord(k), d)) continue;
            candidate = std::string(PatternWord(k)) + std::string(digits);
        } else {
            d = Distance(key, k.name);
            if (!Near(key, k.name, d)) continue;
            candidate = k.name;
        }
        // The strict comparison lets the earlier table entry win a tie.
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

std::string NearestSection(std::string_view section) {
    std::string best;
    size_t bestDistance = SIZE_MAX;
    for (size_t i = 0; i < SessionKeyCount; ++i) {
        size_t d = Distance(section, SessionKeys[i].section);
        if (Near(section, SessionKeys[i].section, d) && d < bestDistance) {
            bestDistance = d;
            best = SessionKeys[i].section;
        }
    }
    return best;
}

}   // namespace check
