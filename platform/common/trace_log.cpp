#include "platform/common/trace_log.h"
#include "platform/exec.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/common/exec_words.h"
#include "platform/common/printable.h"
#include "platform/common/trace_echo.h"
#include "platform/common/write_all.h"
#include "platform/reason.h"
#include "platform/trace_events.h"

namespace common {
namespace {

using Clock = std::chrono::steady_clock;

// The writer thread may be stuck in write() for ever (a pipe nobody reads), so the sink
// is never destroyed under it: it is left to the process's end when the writer does not
// finish in time.
struct Sink {
    int fd = -1;
    bool ownFd = false;
    Clock::time_point start = Clock::now();

    std::mutex lock;
    std::condition_variable wake;       // the writer: lines are waiting, or stop
    std::condition_variable finished;   // the exit: the writer has written all
    std::string pending;
    bool writing = false;
    bool stop = false;
    size_t lost = 0;
    std::thread writer;
};

Sink* g_sink = nullptr;
bool g_opened = false;
// The time of a line in ms; null: since the trace was opened, by the steady clock.
TraceClock g_clock = nullptr;

// The answer that is masked on the way out, and its echo on the way back.
EchoMask g_echo;

std::map<int, std::string> g_fieldNames;
std::map<int, std::string> g_fieldTexts;

void WriterLoop(Sink* s) {
    std::unique_lock<std::mutex> guard(s->lock);
    for (;;) {
        s->wake.wait(guard, [s] { return !s->pending.empty() || s->stop; });
        if (s->pending.empty()) break;
        std::string batch;
        batch.swap(s->pending);
        s->writing = true;
        guard.unlock();
        WriteAll(s->fd, batch);   // a full or failed file loses these lines
        guard.lock();
        s->writing = false;
        if (s->pending.empty()) s->finished.notify_all();
    }
    s->finished.notify_all();
}

std::string Line(Sink* s, std::string_view event, std::string_view details) {
    int64_t ms =
        g_clock != nullptr
            ? g_clock()
            : std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - s->start)
                  .count();
    std::string line = std::to_string(ms);
    line += ' ';
    line += event;
    if (!details.empty()) {
        line += ' ';
        line += details;
    }
    line += '\n';
    return line;
}

void Append(std::string& out, std::string_view bytes) {
    static constexpr char HEX[] = "0123456789abcdef";
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        if (b == '\r') {
            out += "\\r";
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\\') {
            out += "\\\\";
        } else if (b >= 0x20 && b < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += HEX[b >> 4];
            out += HEX[b & 0xF];
        }
    }
}

// A run held back as the possible start of the echo, when the watch ends before the
// next read decides it.
void TraceHeldEcho(bool held) {
    if (held) Trace(TRACE_RECEIVED, "***");
}

void AtExit() { CloseTrace(); }

}   // namespace

void OpenTrace(const char* target, const TracedField* fields, TraceClock clock) {
    if (g_opened) return;
    g_opened = true;
    g_clock = clock;
    if (target == nullptr || target[0] == '\0') return;

    int fd = STDERR_FILENO;
    bool own = false;
    if (std::strcmp(target, "-") != 0) {
        // Not blocking on the open either: a FIFO without a reader would hold the start.
        fd =
            ::open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0600);
        if (fd < 0) {
            std::string text = "trace ";
            text += target;
            text += ": ";
            text += std::strerror(errno);
            text += " — no trace is written";
            ReportNote(text.c_str());
            return;
        }
        // The writer thread may wait on the file; the dialogue never does.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        own = true;
    }
    for (const TracedField* f = fields; f != nullptr && f->name != nullptr; ++f)
        g_fieldNames[f->id] = f->name;

    g_sink = new Sink;
    g_sink->fd = fd;
    g_sink->ownFd = own;
    g_sink->writer = std::thread(WriterLoop, g_sink);
    static bool registered = false;
    if (!std::exchange(registered, true)) std::atexit(AtExit);
}

bool Tracing() { return g_sink != nullptr; }

void Trace(std::string_view event, std::string_view details) {
    Sink* s = g_sink;
    if (s == nullptr) return;
    // Details may carry the session file's bytes (a field's text, a reason): a trace read
    // on a terminal must not obey the controls among them. Most lines are plain ASCII
    // already (the bytes of the line come escaped), and are taken as they are.
    const bool plain =
        std::all_of(details.begin(), details.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    std::string line = Line(s, event, plain ? details : Printable(details));
    std::lock_guard<std::mutex> guard(s->lock);
    if (s->stop) return;
    if (s->lost > 0) {
        std::string note = Line(s, TRACE_TRACE, std::to_string(s->lost) + " lines lost");
        if (s->pending.size() + note.size() + line.size() > TRACE_BUFFER_BYTES) {
            ++s->lost;
            return;
        }
        s->pending += note;
        s->lost = 0;
    }
    if (s->pending.size() + line.size() > TRACE_BUFFER_BYTES) {
        ++s->lost;
        return;
    }
    s->pending += line;
    s->wake.notify_one();
}

void TraceSent(std::string_view bytes) {
    if (!Tracing() || bytes.empty()) return;
    std::string details;
    if (size_t masked = g_echo.Sent(bytes); masked > 0) {
        bytes.remove_prefix(masked);
        details = "***";
    } else if (g_echo.Watching() && EchoMask::EndsWatch(bytes)) {
        // The dialer goes on: what the host sends from now on answers that.
        TraceHeldEcho(g_echo.End());
    }
    Append(details, bytes);
    Trace(TRACE_SENT, details);
}

void TraceReceived(std::string_view first, std::string_view second) {
    if (!Tracing() || (first.empty() && second.empty())) return;
    std::string shown;
    for (std::string_view piece : {first, second}) g_echo.Filter(piece, shown);
    if (shown.empty()) return;   // held back whole: the next read decides it
    std::string details;
    Append(details, shown);
    Trace(TRACE_RECEIVED, details);
}

void TraceField(int id, std::string_view text) {
    if (!Tracing()) return;
    auto name = g_fieldNames.find(id);
    if (name == g_fieldNames.end()) return;
    std::string& shown = g_fieldTexts[id];
    if (shown == text && !shown.empty()) return;
    shown = text;
    Trace(name->second, text);
}

void TraceExec(const char* commandLine, UINT result) {
    if (!Tracing()) return;
    std::string details;
    std::optional<std::vector<std::string>> words =
        SplitCommandWords(commandLine ? commandLine : "");
    if (!words) details = "(unterminated quote) " + EscapeBytes(commandLine);
    for (const std::string& w : words ? *words : std::vector<std::string>{})
        details += '"' + EscapeBytes(w) + "\" ";
    details += "-> " + std::to_string(result);
    details += result > 31 ? " started" : result == EXEC_NOT_FOUND ? " not found" : " not started";
    Trace(TRACE_EXEC, details);
}

std::string SettingsText(const LineSettings& settings) {
    static constexpr char PARITY[] = {'N', 'O', 'E', 'M', 'S'};
    const int parity = settings.parity >= 0 && settings.parity < 5 ? settings.parity : 0;
    std::string text = std::to_string(settings.speed) + " bit/s, " +
                       std::to_string(settings.dataBits) + PARITY[parity] +
                       (settings.twoStopBits ? "2" : "1");
    if (settings.rtsCts) text += ", RTS/CTS";
    if (settings.xonOut) text += ", XON/XOFF out";
    if (settings.xonIn) text += ", XON/XOFF in";
    if (settings.parityChecked) text += ", parity checked";
    return text;
}

std::string EscapeBytes(std::string_view bytes) {
    std::string out;
    Append(out, bytes);
    return out;
}

void CloseTrace() {
    Sink* s = g_sink;
    if (s == nullptr) {
        g_opened = false;
        return;
    }
    TraceHeldEcho(g_echo.End());
    g_echo.Forget();
    {
        std::unique_lock<std::mutex> guard(s->lock);
        if (s->stop) return;
        if (s->lost > 0)
            s->pending += Line(s, TRACE_TRACE, std::to_string(s->lost) + " lines lost");
        s->pending += Line(s, TRACE_TRACE, "end");
        s->stop = true;
        s->wake.notify_one();
        bool done = s->finished.wait_for(guard, std::chrono::milliseconds(TRACE_EXIT_WAIT_MS),
                                         [s] { return s->pending.empty() && !s->writing; });
        if (!done) {
            // Stuck on its file: it goes with the process.
            s->writer.detach();
            return;
        }
    }
    s->writer.join();
    if (s->ownFd) ::close(s->fd);
    g_sink = nullptr;
    delete s;
    g_opened = false;   // a new run in the same process (the simulated build) may trace
    g_clock = nullptr;
    g_fieldNames.clear();
    g_fieldTexts.clear();
}

}   // namespace common

BOOL TraceOn() { return common::Tracing() ? TRUE : FALSE; }

void MarkSecret(int16_t count) {
    if (count > 0 && common::Tracing())
        common::TraceHeldEcho(common::g_echo.Expect(static_cast<size_t>(count)));
}
