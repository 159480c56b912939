#include "platform/common/profile_batch.h"

#include <optional>
#include <string>
#include <vector>

#include "platform/common/profile_file.h"
#include "platform/common/profile_lines.h"
#include "platform/common/trace_log.h"
#include "platform/profile.h"
#include "platform/trace_events.h"

namespace common {

namespace {

struct Write {
    std::string section, key, value;
};

// While a batch is open: its file held locked, its text as read under the lock with the
// batch's writes applied, and the writes themselves, to be applied again should the file
// have been missing and been created meanwhile.
struct Batch {
    int depth = 0;
    bool usable = false;   // locked, or the file missing: the writes can be made
    std::string path;      // as the caller named it
    FileKey file;
    ProfileWriter writer;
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

void RememberFailure(const ProfileWriter& writer) {
    g_failure.reason = writer.Failure().empty() ? "it could not be written" : writer.Failure();
    g_failure.lockHeld = writer.LockHeld();
}

bool IsBatchFile(const char* file) {
    return g_batch.depth > 0 && file != nullptr && KeyOf(file).SameFile(g_batch.file);
}

// The file's text with the writes applied in order.
std::string WithWrites(std::string text, const std::vector<Write>& writes) {
    for (const Write& w : writes) text = profile_text::WithValue(text, w.section, w.key, w.value);
    return text;
}

// Rewrites the locked file once with its new text. When the file was missing at the lock
// and another program has created it since, the writes go on top of that file instead.
bool Rewrite(const char* file, ProfileWriter& writer, std::string after,
             const std::vector<Write>& writes) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (writer.Exists() && after == writer.Text()) return true;
        switch (writer.Write(after)) {
        case ProfileWriter::Result::Written: return true;
        case ProfileWriter::Result::Failed: return false;
        case ProfileWriter::Result::Raced: break;
        }
        if (!writer.Lock(file)) return false;
        after = WithWrites(writer.Text(), writes);
    }
    return false;
}

// Opens the outermost batch: false when its file cannot be locked.
bool OpenBatch(const char* file, bool wait) {
    g_batch.path = file;
    g_batch.writes.clear();
    g_batch.usable = g_batch.writer.Lock(file, wait);
    if (!g_batch.usable) RememberFailure(g_batch.writer);
    g_batch.text = g_batch.writer.Text();
    g_batch.file = KeyOf(file);
    // The file under the lock, should the name have changed files since.
    if (g_batch.writer.Exists()) g_batch.file.file = g_batch.writer.Id();
    return g_batch.usable;
}

// Closes the outermost batch: true when its writes reached the file.
bool CloseBatch() {
    bool ok = g_batch.usable &&
              (g_batch.writes.empty() ||
               Rewrite(g_batch.path.c_str(), g_batch.writer, g_batch.text, g_batch.writes));
    if (!ok && g_batch.usable) RememberFailure(g_batch.writer);
    // The batch's writes were traced as pending; here is what became of them. A batch
    // that could not lock its file has had each of its writes traced as failed already.
    if (Tracing() && g_batch.usable && !g_batch.writes.empty())
        Trace(TRACE_COMMIT, std::to_string(g_batch.writes.size()) +
                                (g_batch.writes.size() == 1 ? " write " : " writes ") +
                                (ok ? "ok" : "failed"));
    g_batch.writer = ProfileWriter();   // lets go of the lock
    g_batch.usable = false;
    g_batch.file = FileKey();
    g_batch.text.clear();
    g_batch.writes.clear();
    return ok;
}

}   // namespace

bool WriteAlone(const char* file, std::string_view section, std::string_view key,
                std::string_view value) {
    ProfileWriter writer;
    std::vector<Write> writes{Write{std::string(section), std::string(key), std::string(value)}};
    if (writer.Lock(file) && Rewrite(file, writer, WithWrites(writer.Text(), writes), writes))
        return true;
    RememberFailure(writer);
    return false;
}

const std::string* BatchText(const char* file) {
    return g_batch.usable && IsBatchFile(file) ? &g_batch.text : nullptr;
}

BatchWrite WriteToBatch(const char* file, std::string_view section, std::string_view key,
                        std::string_view value) {
    // Another name of the batch's file too: a write of its own would wait for the batch's
    // lock.
    if (!IsBatchFile(file)) return BatchWrite::None;
    // A batch whose file could not be locked writes nothing, at once, rather than waiting
    // again at every write.
    if (!g_batch.usable) return BatchWrite::Refused;
    g_batch.text = profile_text::WithValue(g_batch.text, section, key, value);
    g_batch.writes.push_back(Write{std::string(section), std::string(key), std::string(value)});
    return BatchWrite::Pending;
}

}   // namespace common

using common::g_batch;

ProfileBatch::ProfileBatch(const char* file, BOOL wait) {
    if (file == nullptr || *file == '\0') return;
    open_ = TRUE;
    // A batch inside a batch of the same file joins it; the outer one commits.
    if (g_batch.depth++ > 0)
        held_ = g_batch.usable && common::IsBatchFile(file) ? TRUE : FALSE;
    else
        held_ = common::OpenBatch(file, wait != FALSE) ? TRUE : FALSE;
}

BOOL ProfileBatch::Commit() {
    if (!open_) return committed_;
    open_ = FALSE;
    if (--g_batch.depth > 0)
        committed_ = held_;
    else
        committed_ = common::CloseBatch() ? TRUE : FALSE;
    return committed_;
}

const char* ProfileFailureReason() { return common::g_failure.reason.c_str(); }

BOOL ProfileFailureIsLock() { return common::g_failure.lockHeld ? TRUE : FALSE; }
