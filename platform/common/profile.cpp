// Profile files: the functions that read and write single keys, by the text rules of
// profile_lines.h. Every call reads the whole file (session files are small and the
// program never keeps one open), and every write builds the new text in memory and has
// it replace the file (profile_file.h: locking between programs, atomic replace, in-place
// rewrite). A write batch gathers several writes into one rewrite under one lock.

#include "platform/profile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/profile_file.h"
#include "platform/common/profile_lines.h"
#include "platform/common/trace_log.h"
#include "platform/trace_events.h"

namespace {

using common::Fd;
using namespace common::profile_text;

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

// ----------------------------------------------------------------------------------------
// The write batch

// Between BeginProfileBatch and CommitProfileBatch: the file held locked, its text as
// read under the lock with the batch's writes applied, and the writes themselves, to be
// applied again should the file have been missing and been created meanwhile.
struct Write {
    std::string section, key, value;
};
struct Batch {
    int depth = 0;
    bool usable = false;   // locked, or the file missing: the writes can be made
    std::string file;      // as the caller named it
    common::ProfileWriter writer;
    std::string text;
    std::vector<Write> writes;
};
// A plain global, not thread-local: when the display goes away the close runs from an exit
// handler, and thread-local objects are destroyed before exit handlers run.
Batch g_batch;

// Why the last write or commit that failed did not reach the file.
struct Failure {
    std::string reason;
    bool lockHeld = false;
};
Failure g_failure;

void RememberFailure(const common::ProfileWriter& writer) {
    g_failure.reason = writer.Failure().empty() ? "it could not be written" : writer.Failure();
    g_failure.lockHeld = writer.LockHeld();
}

bool InBatch(const char* file) {
    return g_batch.depth > 0 && g_batch.usable && g_batch.file == file;
}

// ----------------------------------------------------------------------------------------
// Reading

// The value of a key as a reader sees it, or nothing when the file, the section or the
// key is missing. Inside a batch its file reads as the batch has it.
std::optional<std::string> LookUp(const char* section, const char* key, const char* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return std::nullopt;
    std::string own;
    const std::string* text = &own;
    if (InBatch(file)) {
        text = &g_batch.text;
    } else {
        common::FileId held = g_batch.writer.Id();
        bool holding = g_batch.depth > 0 && g_batch.usable && g_batch.writer.Exists();
        switch (common::ReadProfileFile(file, own, holding ? &held : nullptr)) {
        case common::ReadResult::Ok: break;
        case common::ReadResult::Held:
            text = &g_batch.text;
            break;   // the same file, named otherwise
        default: return std::nullopt;
        }
    }
    std::vector<Line> lines = SplitLines(*text);
    Place place = FindKey(lines, Trim(section), Trim(key));
    if (!place.key) return std::nullopt;
    return std::string(Unquote(ParseLine(lines[*place.key].text).value));
}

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

// ----------------------------------------------------------------------------------------
// Writing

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

// The value as it goes into the file: in quotes when a reader would otherwise not get it
// back as it is, as blanks around it are trimmed and one pair of quotes taken off.
std::string Stored(std::string_view value) {
    if (Unquote(value) == value) return std::string(value);
    return "\"" + std::string(value) + "\"";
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

// The file's text with the writes applied in order.
std::string WithWrites(std::string text, const std::vector<Write>& writes) {
    for (const Write& w : writes) text = WithValue(text, w.section, w.key, w.value);
    return text;
}

// Rewrites the locked file once with its new text. When the file was missing at the lock
// and another program has created it since, the writes go on top of that file instead.
bool Rewrite(const char* file, common::ProfileWriter& writer, std::string after,
             const std::vector<Write>& writes) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (writer.Exists() && after == writer.Text()) return true;
        switch (writer.Write(after)) {
        case common::ProfileWriter::Result::Written: return true;
        case common::ProfileWriter::Result::Failed: return false;
        case common::ProfileWriter::Result::Raced: break;
        }
        if (!writer.Lock(file)) return false;
        after = WithWrites(writer.Text(), writes);
    }
    return false;
}

// Whether a write to file belongs to the open batch: the same name, or another name of
// the file that the batch holds locked (a write of its own would wait for that lock).
bool BelongsToBatch(const char* file) {
    if (g_batch.depth == 0) return false;
    if (g_batch.file == file) return true;
    struct stat st {};
    return g_batch.usable && g_batch.writer.Exists() && ::stat(file, &st) == 0 &&
           common::FileId{st.st_dev, st.st_ino} == g_batch.writer.Id();
}

// What became of one write: on the file, refused or failed, or waiting in the batch for
// its commit, which alone says whether it reaches the file.
enum class WriteOutcome { Written, Failed, Pending };

WriteOutcome WriteValue(std::string_view section, std::string_view key, std::string_view value,
                        const char* file) {
    Write w{std::string(section), std::string(key), std::string(value)};
    if (BelongsToBatch(file)) {
        // A batch whose file could not be locked writes nothing, at once, rather than
        // waiting again at every write.
        if (!g_batch.usable) return WriteOutcome::Failed;
        g_batch.text = WithValue(g_batch.text, section, key, value);
        g_batch.writes.push_back(std::move(w));
        return WriteOutcome::Pending;
    }
    common::ProfileWriter writer;
    std::vector<Write> writes{std::move(w)};
    if (writer.Lock(file) && Rewrite(file, writer, WithWrites(writer.Text(), writes), writes))
        return WriteOutcome::Written;
    RememberFailure(writer);
    return WriteOutcome::Failed;
}

const char* OutcomeWord(WriteOutcome outcome) {
    switch (outcome) {
    case WriteOutcome::Written: return "ok";
    case WriteOutcome::Pending: return "pending";
    case WriteOutcome::Failed: break;
    }
    return "failed";
}

}   // namespace

ProfileReadObserver ProfileReadHook = nullptr;

UINT GetPrivateProfileInt(const char* section, const char* key, int16_t defaultValue,
                          const char* file) {
    if (ProfileReadHook) ProfileReadHook(section, key, nullptr, defaultValue, 0, file);
    std::optional<std::string> value = LookUp(section, key, file);
    if (!value) return static_cast<UINT>(defaultValue);
    return common::ProfileIntValue(*value, defaultValue);
}

int16_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                char* buffer, int16_t size, const char* file) {
    if (ProfileReadHook) ProfileReadHook(section, key, defaultValue, 0, size, file);
    if (buffer == nullptr || size <= 0) return 0;
    std::optional<std::string> value = LookUp(section, key, file);
    std::string_view text =
        value ? std::string_view(*value) : std::string_view(defaultValue ? defaultValue : "");
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memmove(buffer, text.data(), n);   // a caller may pass its buffer as the default
    buffer[n] = '\0';
    return static_cast<int16_t>(n);
}

static WriteOutcome WriteProfileValue(const char* section, const char* key, const char* value,
                                      const char* file) {
    if (section == nullptr || key == nullptr || value == nullptr || file == nullptr ||
        *file == '\0')
        return WriteOutcome::Failed;
    std::string_view sectionName = Trim(section);
    std::string_view keyName = Trim(key);
    if (!CanWrite(sectionName, keyName, value)) return WriteOutcome::Failed;

    return WriteValue(sectionName, keyName, value, file);
}

static BOOL BeginBatch(const char* file, bool wait) {
    if (file == nullptr || *file == '\0') return FALSE;
    // A batch inside a batch of the same file joins it; the outer one commits.
    if (g_batch.depth++ > 0) return g_batch.usable && g_batch.file == file ? TRUE : FALSE;
    g_batch.file = file;
    g_batch.writes.clear();
    g_batch.usable = g_batch.writer.Lock(file, wait);
    if (!g_batch.usable) RememberFailure(g_batch.writer);
    g_batch.text = g_batch.writer.Text();
    return g_batch.usable ? TRUE : FALSE;
}

BOOL BeginProfileBatch(const char* file) { return BeginBatch(file, true); }

BOOL TryProfileBatch(const char* file) { return BeginBatch(file, false); }

const char* ProfileFailureReason() { return g_failure.reason.c_str(); }

BOOL ProfileFailureIsLock() { return g_failure.lockHeld ? TRUE : FALSE; }

BOOL CommitProfileBatch() {
    if (g_batch.depth == 0) return FALSE;
    if (--g_batch.depth > 0) return g_batch.usable ? TRUE : FALSE;
    bool ok = g_batch.usable &&
              (g_batch.writes.empty() ||
               Rewrite(g_batch.file.c_str(), g_batch.writer, g_batch.text, g_batch.writes));
    if (!ok && g_batch.usable) RememberFailure(g_batch.writer);
    // The batch's writes were traced as pending; here is what became of them. A batch
    // that could not lock its file has had each of its writes traced as failed already.
    if (common::Tracing() && g_batch.usable && !g_batch.writes.empty())
        common::Trace(TRACE_COMMIT, std::to_string(g_batch.writes.size()) +
                                        (g_batch.writes.size() == 1 ? " write " : " writes ") +
                                        (ok ? "ok" : "failed"));
    g_batch.writer = common::ProfileWriter();   // lets go of the lock
    g_batch.usable = false;
    g_batch.text.clear();
    g_batch.writes.clear();
    return ok ? TRUE : FALSE;
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    WriteOutcome outcome = WriteProfileValue(section, key, value, file);
    if (common::Tracing())
        common::Trace(TRACE_WRITE, "[" + common::EscapeBytes(section ? section : "") + "] " +
                                       common::EscapeBytes(key ? key : "") + "=" +
                                       common::EscapeBytes(value ? value : "") + " " +
                                       OutcomeWord(outcome));
    return outcome == WriteOutcome::Failed ? FALSE : TRUE;
}

HFILE _lopen(const char* path, int mode) {
    if (path == nullptr || mode != OF_READ) return HFILE_ERROR;
    Fd fd = common::OpenRegularForReading(path);
    if (!fd) return HFILE_ERROR;
    // The handle is only ever closed again; the flag would only surprise a reader.
    int flags = ::fcntl(fd.Get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd.Release();
}

HFILE _lclose(HFILE file) {
    if (file < 0) return HFILE_ERROR;
    return ::close(file) == 0 ? 0 : HFILE_ERROR;
}

namespace common {

UINT ProfileIntValue(std::string_view value, int16_t defaultValue) {
    return value.empty() ? static_cast<UINT>(defaultValue) : ParseInt(value);
}

std::optional<std::string> ProfileTextValue(std::string_view text, std::string_view section,
                                            std::string_view key) {
    std::vector<Line> lines = SplitLines(text);
    Place place = FindKey(lines, Trim(section), Trim(key));
    if (!place.key) return std::nullopt;
    return std::string(Unquote(ParseLine(lines[*place.key].text).value));
}

std::optional<std::string> ProfileTextWithValue(std::string_view text, std::string_view section,
                                                std::string_view key, std::string_view value) {
    if (!CanWrite(section, key, value)) return std::nullopt;
    return WithValue(text, Trim(section), Trim(key), value);
}

}   // namespace common
