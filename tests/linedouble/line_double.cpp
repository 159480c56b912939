// The line double: preloaded into a program under test (LD_PRELOAD), it turns the
// pseudo-terminal of velmora-modemsim into a serial line with modem lines and with a
// USB adapter's rate readback. For the tests only; nothing ships with it.
//
// It acts on descriptors of the one device that the shared file of tools/modemsim/lines.h
// names (VELMORA_LINEDOUBLE); every other descriptor, and every call without that file,
// goes straight to the C library.
//
//   modem lines   TIOCMGET, TIOCMBIS, TIOCMBIC, TIOCMSET on DTR and RTS; DCD, DSR, CTS and
//                 RI as the simulator sets them; TIOCMIWAIT and TIOCGICOUNT on their edges.
//                 Like a serial driver: every open raises DTR and RTS, the last close with
//                 HUPCL set drops them, and so does a change to B0 (a change away raises them).
//   flow control  while CTS is low and CRTSCTS is set, writes are held: a blocking write
//                 waits for CTS, a non-blocking one fails with EAGAIN, and poll and ppoll
//                 report no POLLOUT for the line (they look at CTS again every 20 ms).
//   rate readback a CP210x-like adapter (a CP2104: 48 MHz, divisor rounded to the nearest,
//                 rates clamped to 300..2000000) takes the rate its divisor gives, and
//                 TCGETS2 reads that back (115200 gives 115384); the Bnnn bits read back
//                 the way the kernel encodes a driver's rate: a Bnnn request gets the
//                 constant within 2 % of the rate taken, a BOTHER request keeps BOTHER.
//                 tcgetattr and TCGETS give the same speed bits.
//
// The double holds no bytes of its own: a held write has not happened. The pseudo-terminal
// keeps the speed that was asked for; only what is read back differs.
#include <dlfcn.h>
#include <linux/serial.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>

#include "tests/linedouble/termios2.h"
#include "tools/modemsim/lines.h"

namespace {

using linedouble::GET2;
using linedouble::INPUT_SHIFT;
using linedouble::SPEED_BITS;
using linedouble::SPEED_OTHER;
using linedouble::Termios2;
constexpr unsigned long SET2[] = {linedouble::SET2, linedouble::SET2_DRAINED,
                                  linedouble::SET2_FLUSHED};

constexpr int CTS_LOOK_MS = 20;
constexpr unsigned DTE_LINES = TIOCM_DTR | TIOCM_RTS;

// The Bnnn constants and their rates, as the kernel's table has them.
struct Code {
    unsigned rate;
    tcflag_t code;
};
constexpr Code CODES[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

template <class F>
F Real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

using IoctlFn = int (*)(int, unsigned long, ...);
using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using CloseFn = int (*)(int);
using WriteFn = ssize_t (*)(int, const void*, size_t);
using WritevFn = ssize_t (*)(int, const iovec*, int);
using PollFn = int (*)(pollfd*, nfds_t, int);
using PpollFn = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);
using TcgetattrFn = int (*)(int, termios*);
using TcsetattrFn = int (*)(int, int, const termios*);

int RealIoctl(int fd, unsigned long request, void* arg) {
    static const auto real = Real<IoctlFn>("ioctl");
    return real(fd, request, arg);
}

// Work of the double's own (mapping the file, looking at a descriptor, nudging the
// simulator) calls the C library, which may be this library again: inside it, every
// wrapper passes straight through.
thread_local bool g_inside = false;
struct Inside {
    bool was = g_inside;
    Inside() { g_inside = true; }
    ~Inside() { g_inside = was; }
};

modemlines::Shared* Lines() {
    static std::atomic<modemlines::Shared*> mapped{nullptr};
    if (modemlines::Shared* s = mapped.load()) return s;
    const char* path = std::getenv(modemlines::ENVIRONMENT);
    if (path == nullptr || *path == '\0') return nullptr;
    Inside inside;
    modemlines::Shared* s = modemlines::Map(path, false);
    if (s == nullptr) return nullptr;
    modemlines::Shared* expected = nullptr;
    if (!mapped.compare_exchange_strong(expected, s)) {
        munmap(s, sizeof *s);
        return expected;
    }
    return s;
}

// The shared lines when fd is a descriptor on the doubled device, else nullptr.
modemlines::Shared* LineOf(int fd) {
    if (fd < 0 || g_inside) return nullptr;
    modemlines::Shared* s = Lines();
    if (s == nullptr) return nullptr;
    Inside inside;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != s->device) return nullptr;
    return s;
}

void Nudge() {
    const char* path = std::getenv(modemlines::ENVIRONMENT);
    if (path == nullptr) return;
    Inside inside;
    const int fd = open(modemlines::NudgePath(path).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;   // no simulator listening
    const char byte = 1;
    (void)!write(fd, &byte, 1);   // a full FIFO has a nudge waiting already
    close(fd);
}

void SetDte(modemlines::Shared& s, unsigned raise, unsigned lower) {
    uint32_t old = s.dte.load();
    uint32_t now = 0;
    do {
        now = ((old | raise) & ~lower) & DTE_LINES;
    } while (!s.dte.compare_exchange_weak(old, now));
    if (now != old) Nudge();
}

bool Settings(int fd, Termios2& t) { return RealIoctl(fd, GET2, &t) == 0; }

bool HangsUpAtZero(const Termios2& t) { return (t.c_cflag & SPEED_BITS) == B0; }

// A serial driver drops DTR and RTS when the speed becomes B0 and raises them when it
// becomes anything else.
template <class Set>
int SetWithModemLines(int fd, Set set) {
    modemlines::Shared* s = LineOf(fd);
    Termios2 before{};
    const bool known = s != nullptr && Settings(fd, before);
    const int result = set();
    Termios2 after{};
    if (result == 0 && known && Settings(fd, after)) {
        if (!HangsUpAtZero(before) && HangsUpAtZero(after)) SetDte(*s, 0, DTE_LINES);
        if (HangsUpAtZero(before) && !HangsUpAtZero(after)) SetDte(*s, DTE_LINES, 0);
    }
    return result;
}

// The rate a CP2104 takes for a request; 0 stays 0 (B0, hang up).
unsigned DriverRate(unsigned requested) {
    if (requested == 0) return 0;
    const unsigned rate = std::clamp(requested, 300u, 2000000u);
    const unsigned prescale = rate <= 365 ? 4 : 1;
    const unsigned divisor = (48000000 + prescale * rate) / (2 * prescale * rate);
    return 48000000 / (2 * prescale * divisor);
}

tcflag_t CodeNear(unsigned rate, unsigned tolerance) {
    for (const Code& c : CODES)
        if (rate - std::min(rate, tolerance) <= c.rate && c.rate <= rate + tolerance) return c.code;
    return SPEED_OTHER;
}

// What the driver reads back of the settings the pseudo-terminal holds.
void AsTaken(Termios2& t) {
    const tcflag_t outputBits = t.c_cflag & SPEED_BITS;
    const tcflag_t inputBits = (t.c_cflag >> INPUT_SHIFT) & SPEED_BITS;
    if (outputBits == B0) return;
    t.c_ospeed = DriverRate(t.c_ospeed);
    t.c_ispeed = DriverRate(t.c_ispeed);
    t.c_cflag &= ~(SPEED_BITS | (SPEED_BITS << INPUT_SHIFT));
    t.c_cflag |= outputBits == SPEED_OTHER ? SPEED_OTHER : CodeNear(t.c_ospeed, t.c_ospeed / 50);
    if (inputBits != 0) {
        const tcflag_t input =
            inputBits == SPEED_OTHER ? SPEED_OTHER : CodeNear(t.c_ispeed, t.c_ispeed / 50);
        t.c_cflag |= input << INPUT_SHIFT;
    }
}

// The first four words of every termios record are the flags; only the speed bits of
// the control flags change.
void SpeedBitsAsTaken(int fd, tcflag_t& cflag) {
    Termios2 t{};
    if (!Settings(fd, t)) return;
    AsTaken(t);
    const tcflag_t bits = SPEED_BITS | (SPEED_BITS << INPUT_SHIFT);
    cflag = (cflag & ~bits) | (t.c_cflag & bits);
}

bool CtsHolds(const modemlines::Shared& s, int fd) {
    Termios2 t{};
    return (s.dce.load() & TIOCM_CTS) == 0 && Settings(fd, t) && (t.c_cflag & CRTSCTS) != 0;
}

// 0 once the line may be written; -1 (EAGAIN, EINTR) when not.
int WaitForCts(modemlines::Shared& s, int fd) {
    for (;;) {
        const uint32_t seen = s.dceChanges.load();
        if (!CtsHolds(s, fd)) return 0;
        if (fcntl(fd, F_GETFL) & O_NONBLOCK) {
            errno = EAGAIN;
            return -1;
        }
        if (modemlines::WaitChange(s.dceChanges, seen, -1) != 0) return -1;
    }
}

int ModemControl(modemlines::Shared& s, int fd, unsigned long request, void* arg) {
    switch (request) {
    case TIOCMGET:
        *static_cast<int*>(arg) = static_cast<int>(s.dte.load() | s.dce.load());
        return 0;
    case TIOCMBIS: SetDte(s, static_cast<unsigned>(*static_cast<int*>(arg)), 0); return 0;
    case TIOCMBIC: SetDte(s, 0, static_cast<unsigned>(*static_cast<int*>(arg))); return 0;
    case TIOCMSET: {
        const auto bits = static_cast<unsigned>(*static_cast<int*>(arg));
        SetDte(s, bits, ~bits);
        return 0;
    }
    case TIOCGICOUNT: {
        serial_icounter_struct counts{};
        counts.cts = static_cast<int>(s.edges[modemlines::EdgeCts].load());
        counts.dsr = static_cast<int>(s.edges[modemlines::EdgeDsr].load());
        counts.rng = static_cast<int>(s.edges[modemlines::EdgeRng].load());
        counts.dcd = static_cast<int>(s.edges[modemlines::EdgeDcd].load());
        *static_cast<serial_icounter_struct*>(arg) = counts;
        return 0;
    }
    case TIOCMIWAIT: {
        // The argument is the mask itself, not a pointer to it.
        const auto mask = static_cast<unsigned>(reinterpret_cast<uintptr_t>(arg));
        uint32_t before[modemlines::EdgeCount];
        for (int e = 0; e < modemlines::EdgeCount; ++e) before[e] = s.edges[e].load();
        for (;;) {
            const uint32_t seen = s.dceChanges.load();
            for (int e = 0; e < modemlines::EdgeCount; ++e)
                if ((mask & modemlines::LINE_OF_EDGE[e]) && s.edges[e].load() != before[e])
                    return 0;
            if (modemlines::WaitChange(s.dceChanges, seen, -1) != 0) return -1;
        }
    }
    case GET2: {
        if (RealIoctl(fd, request, arg) != 0) return -1;
        AsTaken(*static_cast<Termios2*>(arg));
        return 0;
    }
    case TCGETS: {
        if (RealIoctl(fd, request, arg) != 0) return -1;
        SpeedBitsAsTaken(fd, static_cast<Termios2*>(arg)->c_cflag);
        return 0;
    }
    default:
        if (request == TCSETS || request == TCSETSW || request == TCSETSF ||
            std::find(std::begin(SET2), std::end(SET2), request) != std::end(SET2))
            return SetWithModemLines(fd, [&] { return RealIoctl(fd, request, arg); });
        return RealIoctl(fd, request, arg);
    }
}

void Opened(int fd) {
    modemlines::Shared* s = LineOf(fd);
    if (s == nullptr) return;
    s->opens.fetch_add(1);
    Termios2 t{};
    if (Settings(fd, t) && !HangsUpAtZero(t)) SetDte(*s, DTE_LINES, 0);
}

// The descriptors among fds on which poll must not report POLLOUT now; true when any.
bool HoldOutput(const pollfd* fds, nfds_t n, bool* held) {
    bool any = false;
    for (nfds_t i = 0; i < n; ++i) {
        held[i] = false;
        if (!(fds[i].events & POLLOUT)) continue;
        modemlines::Shared* s = LineOf(fds[i].fd);
        held[i] = s != nullptr && CtsHolds(*s, fds[i].fd);
        any = any || held[i];
    }
    return any;
}

// poll with POLLOUT held back on the lines that CTS holds. wait(fds, ms) is the real
// poll for at most ms (-1: none; the caller's own limit otherwise comes in limitMs).
template <class Wait>
int PollHolding(pollfd* fds, nfds_t n, int limitMs, Wait wait) {
    constexpr nfds_t MAX_FDS = 256;
    bool held[MAX_FDS];
    if (g_inside || n > MAX_FDS || !HoldOutput(fds, n, held)) return wait(fds, limitMs);
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        for (nfds_t i = 0; i < n; ++i)
            if (held[i]) fds[i].events &= ~POLLOUT;
        int slice = CTS_LOOK_MS;
        if (limitMs >= 0) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            const long spent =
                (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
            slice = static_cast<int>(std::clamp<long>(limitMs - spent, 0, CTS_LOOK_MS));
        }
        const int ready = wait(fds, slice);
        for (nfds_t i = 0; i < n; ++i)
            if (held[i]) fds[i].events |= POLLOUT;
        if (ready != 0 || slice < CTS_LOOK_MS) return ready;
        bool stillHeld[MAX_FDS];
        const bool any = HoldOutput(fds, n, stillHeld);
        bool released = false;
        for (nfds_t i = 0; i < n; ++i) {
            released = released || (held[i] && !stillHeld[i]);
            held[i] = stillHeld[i];
        }
        if (released || !any) return wait(fds, 0);
    }
}

}   // namespace

extern "C" {

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    modemlines::Shared* s = LineOf(fd);
    if (s == nullptr) return RealIoctl(fd, request, arg);
    return ModemControl(*s, fd, request, arg);
}

__attribute__((visibility("default"))) int tcgetattr(int fd, termios* t) {
    static const auto real = Real<TcgetattrFn>("tcgetattr");
    const int result = real(fd, t);
    if (result == 0 && LineOf(fd) != nullptr) {
        SpeedBitsAsTaken(fd, t->c_cflag);
        t->c_ispeed = t->c_ospeed = t->c_cflag & SPEED_BITS;
    }
    return result;
}

__attribute__((visibility("default"))) int tcsetattr(int fd, int when, const termios* t) {
    static const auto real = Real<TcsetattrFn>("tcsetattr");
    return SetWithModemLines(fd, [&] { return real(fd, when, t); });
}

#define VELMORA_OPEN_MODE(flags)                       \
    mode_t mode = 0;                                   \
    if ((flags) & (O_CREAT | O_TMPFILE)) {             \
        va_list args;                                  \
        va_start(args, flags);                         \
        mode = static_cast<mode_t>(va_arg(args, int)); \
        va_end(args);                                  \
    }

__attribute__((visibility("default"))) int open(const char* path, int flags, ...) {
    static const auto real = Real<OpenFn>("open");
    VELMORA_OPEN_MODE(flags)
    const int fd = real(path, flags, mode);
    Opened(fd);
    return fd;
}

__attribute__((visibility("default"))) int open64(const char* path, int flags, ...) {
    static const auto real = Real<OpenFn>("open64");
    VELMORA_OPEN_MODE(flags)
    const int fd = real(path, flags, mode);
    Opened(fd);
    return fd;
}

__attribute__((visibility("default"))) int openat(int dir, const char* path, int flags, ...) {
    static const auto real = Real<OpenatFn>("openat");
    VELMORA_OPEN_MODE(flags)
    const int fd = real(dir, path, flags, mode);
    Opened(fd);
    return fd;
}

__attribute__((visibility("default"))) int openat64(int dir, const char* path, int flags, ...) {
    static const auto real = Real<OpenatFn>("openat64");
    VELMORA_OPEN_MODE(flags)
    const int fd = real(dir, path, flags, mode);
    Opened(fd);
    return fd;
}

__attribute__((visibility("default"))) int __open_2(const char* path, int flags) {
    return open(path, flags);
}

__attribute__((visibility("default"))) int __open64_2(const char* path, int flags) {
    return open64(path, flags);
}

__attribute__((visibility("default"))) int close(int fd) {
    static const auto real = Real<CloseFn>("close");
    if (modemlines::Shared* s = LineOf(fd)) {
        Termios2 t{};
        const bool hangUp = Settings(fd, t) && (t.c_cflag & HUPCL) != 0;
        if (s->opens.fetch_sub(1) <= 1) {
            s->opens.store(0);
            if (hangUp) SetDte(*s, 0, DTE_LINES);
        }
    }
    return real(fd);
}

__attribute__((visibility("default"))) ssize_t write(int fd, const void* buffer, size_t size) {
    static const auto real = Real<WriteFn>("write");
    if (modemlines::Shared* s = LineOf(fd))
        if (WaitForCts(*s, fd) != 0) return -1;
    return real(fd, buffer, size);
}

__attribute__((visibility("default"))) ssize_t writev(int fd, const iovec* spans, int count) {
    static const auto real = Real<WritevFn>("writev");
    if (modemlines::Shared* s = LineOf(fd))
        if (WaitForCts(*s, fd) != 0) return -1;
    return real(fd, spans, count);
}

__attribute__((visibility("default"))) int poll(pollfd* fds, nfds_t n, int timeoutMs) {
    static const auto real = Real<PollFn>("poll");
    return PollHolding(fds, n, timeoutMs, [&](pollfd* f, int ms) { return real(f, n, ms); });
}

__attribute__((visibility("default"))) int __poll_chk(pollfd* fds, nfds_t n, int timeoutMs,
                                                      size_t) {
    return poll(fds, n, timeoutMs);
}

__attribute__((visibility("default"))) int ppoll(pollfd* fds, nfds_t n, const timespec* timeout,
                                                 const sigset_t* mask) {
    static const auto real = Real<PpollFn>("ppoll");
    const int limitMs =
        timeout == nullptr
            ? -1
            : static_cast<int>(std::min<long long>(
                  INT32_MAX, timeout->tv_sec * 1000LL + (timeout->tv_nsec + 999999) / 1000000));
    return PollHolding(fds, n, limitMs, [&](pollfd* f, int ms) {
        if (ms < 0 || (timeout != nullptr && ms == limitMs))
            return real(f, n, ms < 0 ? nullptr : timeout, mask);
        const timespec slice{ms / 1000, (ms % 1000) * 1000000L};
        return real(f, n, &slice, mask);
    });
}

__attribute__((visibility("default"))) int __ppoll_chk(pollfd* fds, nfds_t n,
                                                       const timespec* timeout,
                                                       const sigset_t* mask, size_t) {
    return ppoll(fds, n, timeout, mask);
}

}   // extern "C"
