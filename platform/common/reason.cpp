#include "platform/reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "platform/common/printable.h"
#include "platform/common/reasons_held.h"
#include "platform/common/trace_log.h"
#include "platform/common/write_all.h"
#include "platform/notify.h"   // the names and icon: NotifyUser is the build's
#include "platform/trace_events.h"

namespace {

// The reason of the failure that the next box reports; a later reason replaces it.
std::string g_heldReason;
// Set while the held reason has been neither shown in a box nor told to the desktop.
bool g_heldUntold = false;
bool g_runFailed = false;
common::Notifier g_notify = nullptr;

void Notify(const char* text) {
    if (g_notify != nullptr) g_notify(NOTIFY_APP_NAME, text);
}

void Say(std::string_view event, const char* text) {
    // A text may carry bytes of the session file (a number, a host's name): no control
    // among them reaches the terminal.
    std::string line = "velmora-dialer: ";
    line += common::Printable(text);
    line += '\n';
    common::WriteAll(STDERR_FILENO, line);
    common::Trace(event, text);
}

}   // namespace

void ReportReason(const char* text) {
    common::NotifyUnshownReason();   // replaced before any box showed it
    Say(TRACE_ERROR, text);
    g_heldReason = text;
    g_heldUntold = true;
}

void ReportNote(const char* text) {
    common::NotifyUnshownReason();   // in the order they were said
    Say(TRACE_NOTE, text);
    Notify(text);
}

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
    g_heldUntold = false;   // the box shows it, or says just what it says
    if (boxText != nullptr && reason == boxText) reason.clear();   // not shown twice
    return reason;
}

int ExitStatus(int16_t winMainResult) {
    return winMainResult != 0 ? winMainResult : (g_runFailed ? 1 : 0);
}

void NotifyThrough(Notifier notify) { g_notify = notify; }

void NotifyUnshownReason() {
    if (!std::exchange(g_heldUntold, false)) return;
    Notify(g_heldReason.c_str());
}

void ForgetReasons() {
    g_heldReason.clear();
    g_heldUntold = false;
    g_runFailed = false;
}

}   // namespace common
