// The modem-control lines of a pseudo-terminal, shared between velmora-modemsim and the
// line double of the tests (tests/linedouble/), which a program gets by preloading it.
//
// A pseudo-terminal has no modem lines. The double gives the program's side of the line
// DTR and RTS and lets it read DCD, DSR, CTS and RI; the simulator's side sets those four
// and sees the other two. Both sides map one small file, which the environment variable
// VELMORA_LINEDOUBLE names; the simulator creates it and its nudge FIFO (the same path
// with ".nudge" after it), and the double finds it when the program first touches the line.
//
//   dte        DTR and RTS (TIOCM_DTR, TIOCM_RTS), written by the double
//   dce        DCD, DSR, CTS, RI (TIOCM_CAR, TIOCM_DSR, TIOCM_CTS, TIOCM_RNG), written by
//              the simulator, which adds 1 to dceChanges after each change and wakes the
//              double's waiters on it (a futex on the shared mapping): a write held while
//              CTS is low, a TIOCMIWAIT
//   edges      changes of CTS, DSR, RI and DCD since the start, in that order (TIOCGICOUNT)
//   opens      descriptors open on the line through the double; the last one's close with
//              HUPCL set drops DTR and RTS, as a serial driver does
//
// After each change of dte the double writes a byte to the nudge FIFO, so that the
// simulator, which polls it beside its pseudo-terminal, learns of it at once.
#pragma once

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

namespace modemlines {

constexpr const char ENVIRONMENT[] = "VELMORA_LINEDOUBLE";
constexpr const char NUDGE_SUFFIX[] = ".nudge";
constexpr uint32_t MAGIC = 0x564c4431;   // "VLD1"

enum Edge { EdgeCts, EdgeDsr, EdgeRng, EdgeDcd, EdgeCount };

struct Shared {
    uint32_t magic;
    uint32_t size;     // sizeof(Shared): both sides were built from this header
    uint64_t device;   // st_rdev of the pseudo-terminal's slave
    std::atomic<uint32_t> dte;
    std::atomic<uint32_t> dce;
    std::atomic<uint32_t> dceChanges;
    std::atomic<uint32_t> edges[EdgeCount];
    std::atomic<int32_t> opens;
};
static_assert(std::atomic<uint32_t>::is_always_lock_free);

// The file mapped, or nullptr. With create the file is made afresh (mode 0600) and filled
// in for device; without, an existing file is mapped only when it has the right form.
inline Shared* Map(const char* path, bool create, uint64_t device = 0) {
    const int fd = create ? open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)
                          : open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st {};
    const bool sized = create ? ftruncate(fd, sizeof(Shared)) == 0
                              : fstat(fd, &st) == 0 && st.st_size == sizeof(Shared);
    void* at = sized ? mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                     : MAP_FAILED;
    close(fd);
    if (at == MAP_FAILED) return nullptr;
    auto* shared = static_cast<Shared*>(at);
    if (create) {
        shared->size = sizeof(Shared);
        shared->device = device;
        std::atomic_thread_fence(std::memory_order_release);
        shared->magic = MAGIC;
    } else if (shared->magic != MAGIC || shared->size != sizeof(Shared)) {
        munmap(at, sizeof(Shared));
        return nullptr;
    }
    return shared;
}

inline std::string NudgePath(const char* path) { return std::string(path) + NUDGE_SUFFIX; }

// Futex on a word of the shared mapping (not FUTEX_PRIVATE: the waiter is another process).
// Waits while *word still holds seen, at most timeoutMs (-1: no limit); -1 and errno
// EINTR when a signal came.
inline int WaitChange(std::atomic<uint32_t>& word, uint32_t seen, int timeoutMs) {
    timespec limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000000L};
    const long r = syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, seen,
                           timeoutMs < 0 ? nullptr : &limit, nullptr, 0);
    return r == 0 || errno == EAGAIN || errno == ETIMEDOUT ? 0 : -1;
}

inline void WakeAll(std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, INT32_MAX, nullptr, nullptr,
            0);
}

constexpr uint32_t DCE_LINES = TIOCM_CAR | TIOCM_DSR | TIOCM_CTS | TIOCM_RNG;
// The line whose changes each of the edges counts.
constexpr uint32_t LINE_OF_EDGE[EdgeCount] = {TIOCM_CTS, TIOCM_DSR, TIOCM_RNG, TIOCM_CAR};

// The simulator's side: sets the DCE lines to bits (only the DCE_LINES count), counts the
// edges and wakes whoever waits on them.
inline void SetDce(Shared& shared, uint32_t bits) {
    bits &= DCE_LINES;
    const uint32_t changed = shared.dce.exchange(bits) ^ bits;
    if (changed == 0) return;
    for (int e = 0; e < EdgeCount; ++e)
        if (changed & LINE_OF_EDGE[e]) shared.edges[e].fetch_add(1);
    shared.dceChanges.fetch_add(1);
    WakeAll(shared.dceChanges);
}

}   // namespace modemlines
