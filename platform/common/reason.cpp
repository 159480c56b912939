#include "platform/reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/common/reasons_held.h"
#include "platform/common/trace_log.h"
#include "platform/common/write_all.h"
#include "platform/trace_events.h"

namespace {

// The reason of the failure that the next box reports; a later reason replaces it.
std::string g_heldReason;
bool g_runFailed = false;

void Say(std::string_view event, const char* text) {
    std::string line = "velmora-dialer: ";
    line += text;
    line += '\n';
    common::WriteAll(STDERR_FILENO, line);
    common::Trace(event, text);
}

}   // namespace

void ReportReason(const char* text) {
    Say(TRACE_ERROR, text);
    g_heldReason = text;
}

void ReportNote(const char* text) { Say(TRACE_NOTE, text); }

void MarkRunFailed() { g_runFailed = true; }

void ReportUnreadableFile(const char* what, const char* path) {
    std::string text = what;
    text += ' ';
    text += path;
    text += ": ";
    // Opened again only to learn why: O_NONBLOCK, so that a FIFO does not hold us.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    struct stat st {};
    if (fd < 0) {
        text += std::strerror(errno);
    } else {
        bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        ::close(fd);
        text += regular ? "cannot be read"
                        : (S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file");
    }
    ReportReason(text.c_str());
}

namespace common {

std::string TakeReason(const char* boxText) {
    std::string reason;
    reason.swap(g_heldReason);
    if (boxText != nullptr && reason == boxText) reason.clear();   // not shown twice
    return reason;
}

int ExitStatus(int16_t winMainResult) {
    return winMainResult != 0 ? winMainResult : (g_runFailed ? 1 : 0);
}

void ForgetReasons() {
    g_heldReason.clear();
    g_runFailed = false;
}

}   // namespace common
