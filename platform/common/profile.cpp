// Profile files: the functions that read and write single keys, by the text rules of
// profile_lines.h. Every call reads the whole file (session files are small and the
// program never keeps one open), and every write builds the new text in memory and has
// it replace the file (profile_file.h: locking between programs, atomic replace, in-place
// rewrite); the writes and the batch that gathers several into one rewrite are
// profile_batch.h's.

#include "platform/profile.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

#include "platform/common/profile_batch.h"
#include "platform/common/profile_file.h"
#include "platform/common/profile_lines.h"
#include "platform/common/trace_log.h"
#include "platform/trace_events.h"

namespace {

using common::Fd;
using namespace common::profile_text;

// The value of a key as a reader sees it, or nothing when the file, the section or the
// key is missing. Inside a batch its file reads as the batch has it.
std::optional<std::string> LookUp(const char* section, const char* key, const char* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return std::nullopt;
    std::string own;
    const std::string* text = common::BatchText(file);
    if (text == nullptr) {
        if (common::ReadProfileFile(file, own) != common::ReadResult::Ok) return std::nullopt;
        text = &own;
    }
    return common::ProfileTextValue(*text, section, key);
}

// What became of one write: on the file, refused or failed, or waiting in the batch for
// its commit, which alone says whether it reaches the file.
enum class WriteOutcome { Written, Failed, Pending };

WriteOutcome WriteProfileValue(const char* section, const char* key, const char* value,
                               const char* file) {
    if (section == nullptr || key == nullptr || value == nullptr || file == nullptr ||
        *file == '\0')
        return WriteOutcome::Failed;
    std::string_view sectionName = Trim(section);
    std::string_view keyName = Trim(key);
    if (!CanWrite(sectionName, keyName, value)) return WriteOutcome::Failed;

    switch (common::WriteToBatch(file, sectionName, keyName, value)) {
    case common::BatchWrite::Pending: return WriteOutcome::Pending;
    case common::BatchWrite::Refused: return WriteOutcome::Failed;
    case common::BatchWrite::None: break;
    }
    return common::WriteAlone(file, sectionName, keyName, value) ? WriteOutcome::Written
                                                                 : WriteOutcome::Failed;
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
