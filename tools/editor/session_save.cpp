#include "tools/editor/session_save.h"

#include "platform/common/profile_lines.h"

namespace {

using common::ProfileWriter;

// The writer's reason for a failure, never empty.
std::string ReasonOf(const ProfileWriter& writer) {
    return writer.Failure().empty() ? "it could not be written" : writer.Failure();
}

// What stands between the save and the locked file, or nothing.
SaveConflict ConflictWith(const ProfileWriter& now, const SessionFile& opened,
                          const std::vector<SessionWrite>& writes) {
    SaveConflict conflict;
    if (!opened.file) {
        if (now.Exists()) conflict.kind = SaveConflict::Kind::Taken;
        return conflict;
    }
    if (!now.Exists()) {
        conflict.kind = SaveConflict::Kind::Gone;
        return conflict;
    }
    if (now.Id() != *opened.file && !RewrittenByKeys(opened.text, now.Text())) {
        conflict.kind = SaveConflict::Kind::Replaced;
        return conflict;
    }
    for (const SessionWrite& w : writes) {
        std::optional<std::string> theirs = common::ProfileTextValue(now.Text(), w.section, w.key);
        if (theirs == common::ProfileTextValue(opened.text, w.section, w.key) || theirs == w.value)
            continue;
        conflict.keys.push_back({w.section, w.key, std::move(theirs), w.value});
    }
    if (!conflict.keys.empty()) conflict.kind = SaveConflict::Kind::Changed;
    return conflict;
}

// Writes text under the lock that writer holds; false with why.
bool WriteLocked(ProfileWriter& writer, std::string_view text, SessionFile* saved,
                 SaveConflict* conflict, std::string* why) {
    if (!writer.Exists() || text != writer.Text()) {
        switch (writer.Write(text)) {
        case ProfileWriter::Result::Written: break;
        case ProfileWriter::Result::Raced:
            // A file made under the name since the look: it is not written over.
            conflict->kind = SaveConflict::Kind::Taken;
            return false;
        case ProfileWriter::Result::Failed: *why = ReasonOf(writer); return false;
        }
    }
    saved->text = std::string(text);
    saved->file = writer.Id();
    return true;
}

}   // namespace

bool RewrittenByKeys(std::string_view opened, std::string_view now) {
    using namespace common::profile_text;
    const std::vector<Line> before = SplitLines(opened), after = SplitLines(now);
    auto added = [](std::string_view line) { return ParseLine(line).kind != Kind::Other; };
    size_t j = 0;
    for (const Line& line : before) {
        const Parsed was = ParseLine(line.text);
        // Lines of keys or sections may have been added before this one.
        for (;; ++j) {
            if (j == after.size()) return false;
            if (after[j].text == line.text) break;
            const Parsed is = ParseLine(after[j].text);
            if (was.kind == Kind::Key && is.kind == Kind::Key && SameName(was.name, is.name)) break;
            if (!added(after[j].text)) return false;
        }
        ++j;
    }
    for (; j < after.size(); ++j)
        if (!added(after[j].text)) return false;
    return true;
}

bool SaveWrites(const std::string& path, const SessionFile& opened,
                const std::vector<SessionWrite>& writes, SessionFile* saved, SaveConflict* conflict,
                std::string* why) {
    *conflict = {};
    // A lock another program holds (the dialer writing its statistics) is not waited for
    // with the window stopped: the save says so, and the user tries again.
    ProfileWriter writer;
    if (!writer.Lock(path.c_str(), false)) {
        *why = ReasonOf(writer);
        return false;
    }
    *conflict = ConflictWith(writer, opened, writes);
    if (conflict->kind != SaveConflict::Kind::None) return false;
    // One rewrite for all of them, on top of the file as it is now: a crash leaves all
    // or none, and what others changed in other keys stays.
    std::string text = writer.Text();
    for (const SessionWrite& w : writes) {
        std::optional<std::string> t =
            common::ProfileTextWithValue(text, w.section, w.key, w.value);
        if (!t) {
            *why = "the value of " + w.key + " cannot be written";
            return false;
        }
        text = std::move(*t);
    }
    return WriteLocked(writer, text, saved, conflict, why);
}

bool SaveWhole(const std::string& path, std::string_view text, SessionFile* saved,
               std::string* why) {
    ProfileWriter writer;
    if (!writer.Lock(path.c_str(), false)) {
        *why = ReasonOf(writer);
        return false;
    }
    SaveConflict raced;
    if (WriteLocked(writer, text, saved, &raced, why)) return true;
    if (raced.kind == SaveConflict::Kind::Taken)
        *why = "another program has just made a file of that name";
    return false;
}
