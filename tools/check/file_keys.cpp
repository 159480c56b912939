/*
 * Reads the session text once into an index of its keys, reporting on the way the lines that will
 * not be read as written. Scan follows sections and repeats, and passes the first occurrence of
 * each key to Known, which matches it against the key table and stores it in present_. Find, Read,
 * ReadInt and LineOf then answer from that index, so they are of use only after Scan.
 */
#include "tools/check/file_keys.h"

#include <cstdlib>
#include <unordered_map>

#include "platform/common/profile_lines.h"
#include "tools/check/nearest.h"
#include "tools/common/key_value.h"

namespace check {

namespace {

// The newline keeps the two parts apart: without it, "ab" with "c" and "a" with "bc" would be one
// entry. Scan builds the same form by hand from its folded section, and the two must stay alike or
// Find misses every key.
std::string IndexKey(std::string_view section, std::string_view key) {
    return common::FoldedProfileName(section) + "\n" + common::FoldedProfileName(key);
}

}   // namespace

void FileKeys::Scan(std::string_view text, Findings& findings) {
    std::unordered_map<std::string, int> sectionsSeen;   // folded name -> line
    std::string section;                                 // folded; empty before the first
    bool reading = false;                                // keys here can be read
    auto visit = [&](const common::ProfileLine& l) {
        switch (l.kind) {
        case common::ProfileLine::Kind::Blank:
        case common::ProfileLine::Kind::Comment: break;
        case common::ProfileLine::Kind::Other:
            findings.Add(
                l.number, Severity::Warning,
                "neither a section, a comment nor key=value; the dialer ignores this line");
            break;
        case common::ProfileLine::Kind::Section: {
            section = common::FoldedProfileName(l.name);
            // Stays false for a repeated or unknown section, so the keys below are not indexed and
            // later look absent.
            reading = false;
            // emplace leaves an existing entry alone, so a third header still cites the line of
            // the first.
            auto [it, first] = sectionsSeen.emplace(section, l.number);
            if (!first) {
                findings.Add(l.number, Severity::Warning,
                             "section [" + Short(l.name) + "] given again (first at line " +
                                 std::to_string(it->second) +
                                 "); the dialer reads only the first, so every key here is "
                                 "ignored");
            } else if (!IsSessionSection(l.name)) {
                std::string near = NearestSection(l.name);
                findings.Add(l.number, Severity::Warning,
                             "unknown section [" + Short(l.name) + "]" +
                                 (near.empty() ? "; the dialer reads nothing from it"
                                               : " — did you mean [" + near + "]?"));
            } else {
                reading = true;
            }
            break;
        }
        case common::ProfileLine::Kind::Key: {
            if (sectionsSeen.empty()) {
                findings.Add(l.number, Severity::Warning,
                             "key " + Quoted(l.name) +
                                 " stands before any section; the dialer never reads it");
                break;
            }
            if (!reading) break;   // the section line has said why
            // Entered before the key is known to be valid, so an unknown key given twice is called
            // unknown once and then repeated. NONE remains until Known finds a fixed entry for it.
            auto [it, first] = index_.emplace(section + "\n" + common::FoldedProfileName(l.name),
                                              Seen{l.number, NONE});
            if (!first) {
                findings.Add(l.number, Severity::Warning,
                             "key " + Quoted(l.name) + " given twice; the first (line " +
                                 std::to_string(it->second.line) + ") wins");
                break;
            }
            Known(section, l, it->second, findings);
            break;
        }
        }
    };
    common::ForEachProfileLineOfText(text, visit);
}

// Handles the first occurrence of a key in a readable section: either one warning, or one Present
// for each table entry that matches the name.
void FileKeys::Known(const std::string& section, const common::ProfileLine& l, Seen& seen,
                     Findings& findings) {
    const SessionKey* entry = FindSessionKey(section, l.name);
    if (!entry) {
        // The table has refused the name, but its word may still belong to a numbered key whose
        // number is misspelt; that gets a more exact warning than the nearest name.
        auto [word, digits] = SplitNumber(l.name);
        // A numbered key spelt with a leading zero (or "-0"), or with a number beyond 16
        // bits, is never formed.
        for (size_t i = 0; i < SessionKeyCount && !digits.empty(); ++i) {
            const SessionKey& k = SessionKeys[i];
            if (!common::ProfileNamesMatch(k.section, section) || !IsPattern(k) ||
                !common::ProfileNamesMatch(word, PatternWord(k)))
                continue;
            bool negative = digits.front() == '-';
            std::string_view magnitude = digits.substr(negative ? 1 : 0);
            while (magnitude.size() > 1 && magnitude.front() == '0') magnitude.remove_prefix(1);
            // At most five digits reach stol, so it cannot overflow; longer numbers become 100000,
            // which is out of range with either sign. "007" is cut to 7 and suggested as such,
            // "-0" gives 0, and 40000 goes to the range warning.
            long n = magnitude.size() <= 5 ? std::stol(std::string(magnitude)) : 100000;
            if (negative) n = -n;
            if (n < -32768 || n > 32767)
                findings.Add(l.number, Severity::Warning,
                             "key " + Quoted(l.name) + " is never read: the dialer forms " +
                                 k.name + " with numbers from -32768 to 32767 only");
            else
                findings.Add(l.number, Severity::Warning,
                             "key " + Quoted(l.name) + " is never read: the dialer forms " +
                                 k.name + " without leading zeros — did you mean " +
                                 Quoted(std::string(PatternWord(k)) + std::to_string(n)) + "?");
            // One warning is enough, even if further patterns share the word.
            return;
        }
        std::string near = NearestKey(section, l.name);
        findings.Add(l.number, Severity::Warning,
                     "unknown key " + Quoted(l.name) +
                         (near.empty() ? "; the dialer never reads it"
                                       : " — did you mean " + Quoted(near) + "?"));
        return;
    }
    // A name may match several entries, and each search resumes after the last one found.
    for (; entry; entry = FindSessionKey(section, l.name, entry)) {
        Present p{entry, std::string(l.name), l.number, 0, std::string(l.value)};
        KeyMatches(*entry, l.name, &p.number);
        // Taken before the push, so size() is the position the new item will get. A position
        // outlasts the growth of present_, where a pointer would not. Entries of other size rules
        // are stored too, but Find does not reach them through this name.
        if (entry->sizeRule == KeySize::Fixed) seen.present = present_.size();
        present_.push_back(std::move(p));
    }
}

// Null both for a key that is not indexed and for one without a fixed entry. The pointer goes into
// present_, so it holds only until another Scan adds to it.
const Present* FileKeys::Find(const char* section, std::string_view key) const {
    auto it = index_.find(IndexKey(section, key));
    return it == index_.end() || it->second.present == NONE ? nullptr
                                                            : &present_[it->second.present];
}

// An absent key is passed on as nullopt, which keeps it distinct from a key present with an empty
// value.
std::string FileKeys::Read(const char* section, std::string_view key) const {
    const Present* p = Find(section, key);
    return p ? ReadKeyText(p->entry, p->value) : ReadKeyText(section, key, std::nullopt);
}

int16_t FileKeys::ReadInt(const char* section, std::string_view key) const {
    const Present* p = Find(section, key);
    return p ? ReadKeyInt(p->entry, p->value) : ReadKeyInt(section, key, std::nullopt);
}

// 0 for an absent key, which makes a finding placed there one about the whole file.
int FileKeys::LineOf(const char* section, std::string_view key) const {
    const Present* p = Find(section, key);
    return p ? p->line : 0;
}

}   // namespace check
