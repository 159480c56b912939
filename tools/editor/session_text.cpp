/*
 * Holds a session as a baseline, the text last read or written, and a list of touched keys; the
 * text shown is worked out from the two. Set and Clear change the list and call Rebuild, which
 * replays Writes() over the baseline. Save passes the same writes and the baseline's file identity
 * to SaveWrites, and after success Saved() makes the written text the new baseline. Load or
 * StartNew comes first and drops whatever was edited before.
 */
#include "tools/editor/session_text.h"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "platform/common/profile_file.h"
#include "platform/common/profile_lines.h"
#include "platform/profile.h"
#include "tools/common/key_value.h"
#include "tools/common/keys.h"
#include "tools/common/session_file.h"

namespace {

// Where a section goes in a new file.
int SectionRank(std::string_view section) {
    static const char* const ORDER[] = {"Comm", "Modem", "Device", "Host", "Login", "Execute"};
    for (size_t i = 0; i < std::size(ORDER); ++i)
        if (common::ProfileNamesMatch(section, ORDER[i])) return static_cast<int>(i);
    // A section not listed ranks 6, behind "Execute" at 5.
    return static_cast<int>(std::size(ORDER));
}

// Where a key goes in a new file: by section, then by step or program number, then in
// the key table's order ("Expect1" before "Respond1" before "Secret1").
std::tuple<int, int, size_t> KeyRank(const SessionText::Write& w) {
    int n = 0;
    if (const SessionKey* k = FindSessionKey(w.section, w.key); k && KeyMatches(*k, w.key, &n))
        return {SectionRank(w.section), n, static_cast<size_t>(k - SessionKeys)};
    // An unknown key takes number 0 and an index past the table's end, so within its section it
    // goes ahead of keys numbered 1 or more.
    return {SectionRank(w.section), 0, SessionKeyCount};
}

}   // namespace

bool SessionText::Load(const std::string& path, std::string* why) {
    std::string text;
    common::FileId file;
    // Reads into locals, so a failed load leaves the session being edited as it was.
    if (const common::ReadResult read = ReadSessionFile(path.c_str(), text, &file);
        read != common::ReadResult::Ok) {
        *why = ReadFailure(path.c_str(), read);
        return false;
    }
    new_ = false;
    original_ = text;
    opened_ = file;
    text_ = std::move(text);
    touched_.clear();
    return true;
}

void SessionText::StartNew() {
    new_ = true;
    original_.clear();
    opened_.reset();
    text_.clear();
    touched_.clear();
}

std::optional<std::string> SessionText::Value(std::string_view section,
                                              std::string_view key) const {
    return common::ProfileTextValue(text_, section, key);
}

std::string SessionText::Read(std::string_view section, std::string_view key) const {
    // A key present with an empty value gives the empty text, not the default.
    if (std::optional<std::string> v = Value(section, key)) return *v;
    return KeyDefaultText(FindSessionKey(section, key));
}

int16_t SessionText::ReadInt(std::string_view section, std::string_view key) const {
    return ReadKeyInt(section, key, Value(section, key));
}

std::vector<std::string> SessionText::Keys(std::string_view section) const {
    std::vector<std::string> out;
    int inside = 0;   // 0 before the section, 1 in it, 2 after it
    common::ForEachProfileLineOfText(text_, [&](const common::ProfileLine& l) {
        // The next section line ends the search for good, so a second section of the same name
        // adds no keys.
        if (l.kind == common::ProfileLine::Kind::Section && inside < 2)
            inside = inside == 1 ? 2 : common::ProfileNamesMatch(l.name, section) ? 1 : 0;
        else if (l.kind == common::ProfileLine::Kind::Key && inside == 1)
            out.emplace_back(l.name);
    });
    return out;
}

bool SessionText::Set(std::string_view section, std::string_view key, std::string_view value) {
    std::optional<std::string> now = Value(section, key);
    // A missing key is not equal to an empty value, so setting it to "" still counts as a write.
    if (now && *now == value) return true;
    if (!common::profile_text::CanWrite(section, key, value)) return false;
    auto it = Touched(section, key);
    if (it == touched_.end())
        touched_.push_back({std::string(section), std::string(key), std::string(value)});
    else
        it->value = value;
    Rebuild();
    return true;
}

void SessionText::Clear(std::string_view section, std::string_view key) {
    if (!Value(section, key)) return;
    // A key the file did not have goes again.
    if (new_ || !common::ProfileTextValue(original_, section, key)) {
        // The key has a value now but none in the baseline, so it must be in touched_ and the
        // iterator is valid to erase.
        touched_.erase(Touched(section, key));
        Rebuild();
        return;
    }
    const SessionKey* k = FindSessionKey(section, key);
    Set(section, key, k && k->use == KeyUse::Text && k->textDefault ? k->textDefault : "");
}

std::vector<SessionText::Write>::iterator SessionText::Touched(std::string_view section,
                                                               std::string_view key) {
    return std::find_if(touched_.begin(), touched_.end(), [&](const Write& w) {
        return common::ProfileNamesMatch(w.section, section) &&
               common::ProfileNamesMatch(w.key, key);
    });
}

// The file as opened with the writes applied in order, as the writer will apply them.
void SessionText::Rebuild() {
    // Starts from the baseline, not from text_: a key opened as 5, set to 7 and then back to 5
    // drops out of Writes(), and its line is again exactly as opened.
    std::string text = new_ ? std::string() : original_;
    for (const Write& w : Writes())
        if (std::optional<std::string> t =
                common::ProfileTextWithValue(text, w.section, w.key, w.value))
            text = std::move(*t);
    text_ = std::move(text);
}

std::vector<SessionText::Write> SessionText::Writes() const {
    std::vector<Write> out;
    for (const Write& w : touched_)
        if (common::ProfileTextValue(original_, w.section, w.key) != w.value || new_)
            out.push_back(w);
    // Only a new file is sorted; the stable sort keeps keys of equal rank in the order they were
    // first set.
    if (new_)
        std::stable_sort(out.begin(), out.end(),
                         [](const Write& a, const Write& b) { return KeyRank(a) < KeyRank(b); });
    return out;
}

bool SessionText::Save(const std::string& path, std::string* why, SaveConflict* conflict) {
    *conflict = {};
    const std::vector<Write> writes = Writes();
    // Returns before the file is locked or looked at, so a new session with no key set creates no
    // file.
    if (writes.empty()) return true;
    SessionFile saved;
    if (!SaveWrites(path, SessionFile{original_, opened_}, writes, &saved, conflict, why))
        return false;
    Saved(saved);
    return true;
}

bool SessionText::SaveAs(const std::string& path, std::string* why) {
    SessionFile saved;
    if (!SaveWhole(path, text_, &saved, why)) return false;
    Saved(saved);
    return true;
}

void SessionText::Saved(const SessionFile& file) {
    original_ = file.text;
    opened_ = file.file;
    // The saved text can differ from text_, because SaveWrites builds on the file as it is now and
    // keeps others' changes to other keys.
    text_ = original_;
    touched_.clear();
    new_ = false;
}
