#include "platform/common/profile_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/printable.h"
#include "platform/common/write_all.h"

namespace common {

void Fd::Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool Fd::Close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
}

namespace {

// Long enough for any rewrite of a session file, even on a slow disk; short enough that
// a stopped program holding the lock costs a writer a few seconds, not the window.
constexpr auto WRITE_LOCK_WAIT = std::chrono::seconds(5);
// A read waits for a writer no longer than a window may stand still unnoticed. Every
// writer of a session file replaces it whole by a rename, or rewrites it in place in one
// write, so the file as it stands reads all old or all new; the wait only spares a read
// the moment between an in-place rewrite and its cut (a padding line, which reads skip).
constexpr auto READ_LOCK_WAIT = std::chrono::milliseconds(100);

FileId IdOf(const struct stat& st) { return FileId{st.st_dev, st.st_ino}; }

// flock() has no time limit of its own, so the lock is tried without blocking, with
// short pauses that grow to 10 ms, for up to WRITE_LOCK_WAIT for a write (LOCK_EX) and
// READ_LOCK_WAIT for a read (LOCK_SH). False when the holder did not let go in time; after
// that, further waits for the same file give up at once until it is let go, so that a
// holder costs one wait, not one per key: a write that gave up spares the reads and the
// writes after it, a read that gave up the reads only (a writer still waits its own
// time). With wait false the lock is tried once, and a held lock counts as a write's
// wait given up. A file system without flock() counts as locked, as nothing better can
// be had there.
bool WaitForLock(int fd, int operation, bool wait = true) {
    static thread_local std::optional<FileId> stuckReads, stuckWrites;
    const bool reading = operation == LOCK_SH;
    struct stat st {};
    std::optional<FileId> id;
    if (::fstat(fd, &st) == 0) id = IdOf(st);
    const bool once = !wait || (id && (reading ? stuckReads : stuckWrites) == id);
    auto until = std::chrono::steady_clock::now() + (reading ? READ_LOCK_WAIT : WRITE_LOCK_WAIT);
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            if (id && stuckReads == id) stuckReads.reset();
            if (id && stuckWrites == id) stuckWrites.reset();
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return errno == ENOLCK || errno == EOPNOTSUPP;
        if (once || std::chrono::steady_clock::now() >= until) {
            stuckReads = id;
            if (!reading) stuckWrites = id;
            return false;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
}

// With a limit, a file found longer than it (by its size, or by what is read of it when
// it grows meanwhile) is left after limit + 1 bytes at most, and text is emptied.
enum class ReadAllResult { Ok, Failed, TooLarge };
ReadAllResult ReadAll(int fd, std::string& text, size_t limit = SIZE_MAX) {
    text.clear();
    struct stat st {};
    if (limit != SIZE_MAX && ::fstat(fd, &st) == 0 && static_cast<uintmax_t>(st.st_size) > limit)
        return ReadAllResult::TooLarge;
    char chunk[8192];
    for (off_t at = 0;;) {
        ssize_t n = ::pread(fd, chunk, sizeof chunk, at);
        if (n > 0) {
            if (static_cast<size_t>(n) > limit - text.size()) {
                text.clear();
                return ReadAllResult::TooLarge;
            }
            text.append(chunk, static_cast<size_t>(n));
            at += n;
        } else if (n == 0) {
            return ReadAllResult::Ok;
        } else if (errno != EINTR) {
            return ReadAllResult::Failed;
        }
    }
}

// The file a write must replace: symlinks followed to their final target, which may not
// exist yet. Relative links count from the directory of the link.
std::optional<std::string> ResolveTarget(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::optional(path) : std::nullopt;
        if (!S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<size_t>(n) >= link.size()) return std::nullopt;
        link.resize(static_cast<size_t>(n));
        if (link.empty()) return std::nullopt;
        if (link.front() != '/') {
            size_t slash = path.rfind('/');
            link.insert(0, slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
        }
        path = std::move(link);
    }
    return std::nullopt;   // a loop of links
}

mode_t CurrentUmask() {
    // /proc gives the mask without the set-and-restore of umask(), which would briefly
    // change it for every other thread of the process.
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

const char NAME_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool IsNameChar(char c) { return std::strchr(NAME_CHARS, c) != nullptr && c != '\0'; }

// ".<base>.XXXXXX" with six random letters or digits, as mkstemp() makes them.
std::string TemporaryName(const std::string& base) {
    static thread_local std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<size_t> pick(0, sizeof NAME_CHARS - 2);
    std::string name = "." + base + ".";
    for (int i = 0; i < 6; ++i) name += NAME_CHARS[pick(random)];
    return name;
}

bool IsTemporaryName(std::string_view name, const std::string& base) {
    if (name.size() != base.size() + 8 || name[0] != '.' || name.substr(1, base.size()) != base ||
        name[base.size() + 1] != '.')
        return false;
    return std::all_of(name.end() - 6, name.end(), IsNameChar);
}

// A temporary file beside the target. With O_TMPFILE it has no name (name stays empty)
// until GiveName(); otherwise it is made under its final temporary name.
struct Temporary {
    Fd fd;
    std::string name;   // in dir, without the folder
    bool anonymous = false;
};

bool MakeTemporary(const std::string& dir, const std::string& base, mode_t mode, Temporary& t) {
    std::string folder = dir.empty() ? std::string(".") : dir;
    t.fd = Fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (t.fd) {
        t.anonymous = true;
        return true;
    }
    // Only a file system without O_TMPFILE falls back; a folder that refuses new files
    // refuses them by name too.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        t.name = TemporaryName(base);
        t.fd = Fd(::open((dir + t.name).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode));
        if (t.fd) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// Links a complete anonymous temporary file into the folder: under `name` when given,
// else under a fresh temporary name. EEXIST from a given name is left in errno.
bool GiveName(const std::string& dir, const std::string& base, Temporary& t,
              const std::string& name = {}) {
    if (!t.anonymous) return true;
    std::string proc = "/proc/self/fd/" + std::to_string(t.fd.Get());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string chosen = name.empty() ? TemporaryName(base) : name;
        std::string path = dir + chosen;
        if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
            (errno == ENOENT &&
             ::linkat(t.fd.Get(), "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0)) {
            t.name = chosen;
            t.anonymous = false;
            return true;
        }
        if (errno != EEXIST || !name.empty()) return false;
    }
    return false;
}

void FlushFolder(const std::string& dir) {
    // The rename itself reaches the disk only when the directory is flushed. The file has
    // been replaced by now either way, so a failure here does not fail the write.
    Fd dirFd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd) ::fsync(dirFd.Get());
}

}   // namespace

std::string Padding(std::string_view text, size_t length) {
    std::string pad;
    // The text's last line is ended first, or the padding would join its value.
    if (!text.empty() && text.back() != '\n' && text.back() != '\r') pad += '\n';
    if (pad.size() >= length) return pad;
    size_t left = length - pad.size();
    if (left == 1) return pad + '\n';   // a blank line
    return pad + ';' + std::string(left - 2, ' ') + '\n';
}

// UTF-16 starts with a byte order mark or, without one, has its NUL bytes all at even
// or all at odd offsets, and many of them (the high bytes of the characters of ASCII); a
// line written into it would leave a file of two encodings. Any other text holding a NUL
// byte (UTF-32, a stray NUL in a text of single bytes, a file that is not text at all) is
// no text file of this program's either.
std::string_view UnwritableTextKind(std::string_view text) {
    if (text.size() >= 2 &&
        ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
        return UTF16_TEXT;
    const size_t first = text.find('\0');
    if (first == std::string_view::npos) return {};
    size_t nuls = 0;
    for (size_t i = first; i < text.size(); ++i) {
        if (text[i] != '\0') continue;
        if (i % 2 != first % 2) return NOT_PLAIN_TEXT;
        ++nuls;
    }
    // A quarter: an ASCII text in UTF-16 has one in two; a single NUL is a stray one.
    return nuls * 4 >= text.size() ? UTF16_TEXT : NOT_PLAIN_TEXT;
}

Fd OpenRegularForReading(const char* path) {
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return fd;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd.Reset();
        errno = EISDIR;
    }
    return fd;
}

FileKey KeyOf(const char* path) {
    FileKey key;
    std::optional<std::string> target = ResolveTarget(path);
    key.target = target ? *target : std::string(path);
    size_t slash = key.target.rfind('/');
    key.base = slash == std::string::npos ? key.target : key.target.substr(slash + 1);
    std::string folder = slash == std::string::npos ? "." : key.target.substr(0, slash + 1);
    struct stat st {};
    if (::stat(key.target.c_str(), &st) == 0) key.file = IdOf(st);
    if (::stat(folder.c_str(), &st) == 0) key.folder = IdOf(st);
    return key;
}

ReadResult ReadProfileFile(const char* path, std::string& text, size_t limit, FileId* id) {
    text.clear();
    Fd fd = OpenRegularForReading(path);
    if (!fd) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    struct stat st {};
    if (id != nullptr && ::fstat(fd.Get(), &st) == 0) *id = IdOf(st);
    // Only an in-place rewrite can be seen between its write and its cut; after the
    // short wait, read what is there.
    WaitForLock(fd.Get(), LOCK_SH);
    switch (ReadAll(fd.Get(), text, limit)) {
    case ReadAllResult::Ok: return ReadResult::Ok;
    case ReadAllResult::TooLarge: return ReadResult::TooLarge;
    case ReadAllResult::Failed: break;
    }
    return ReadResult::Failed;
}

bool ProfileWriter::Fail(int error) { return Fail(std::strerror(error)); }

bool ProfileWriter::Fail(const char* reason, bool lockHeld) {
    failure_ = reason;
    lockHeld_ = lockHeld;
    return false;
}

bool ProfileWriter::Lock(const char* path, bool wait) {
    // Every way out but success lets go of the file: a lock kept after a refusal would
    // make this program's own reads of the file wait for it.
    bool locked = TakeLock(path, wait);
    if (!locked) fd_.Reset();
    return locked;
}

bool ProfileWriter::TakeLock(const char* path, bool wait) {
    fd_.Reset();
    exists_ = false;
    text_.clear();
    failure_.clear();
    lockHeld_ = false;
    errno = 0;
    std::optional<std::string> target = ResolveTarget(path);
    if (!target) return Fail(errno != 0 ? errno : ELOOP);
    target_ = *target;
    size_t slash = target_.rfind('/');
    dir_ = slash == std::string::npos ? std::string() : target_.substr(0, slash + 1);
    base_ = slash == std::string::npos ? target_ : target_.substr(slash + 1);

    auto until = std::chrono::steady_clock::now() + WRITE_LOCK_WAIT;
    for (;;) {
        struct stat st {};
        if (::stat(target_.c_str(), &st) != 0) {
            if (errno != ENOENT) return Fail(errno);
            mode_ = 0666 & ~CurrentUmask();
            return true;   // created by write(), which cannot replace a file made meanwhile
        }
        if (!S_ISREG(st.st_mode)) return Fail("it is not a regular file");
        // The mode bits decide even for root, who could otherwise replace any file.
        if ((st.st_mode & 0222) == 0) return Fail("it is read-only (no write permission)");
        fd_ = Fd(::open(target_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
        if (!fd_) {
            if (errno == ENOENT) continue;   // replaced or removed between stat and open
            return Fail(errno);
        }
        if (!WaitForLock(fd_.Get(), LOCK_EX, wait)) {
            // A caller that tries without waiting tries again later and says what came
            // of it itself.
            if (wait)
                std::fprintf(stderr, "%s: %s is locked by another program; not written\n",
                             program_invocation_short_name, Printable(path).c_str());
            return Fail("it is locked by another program", true);
        }
        struct stat locked {};
        struct stat now {};
        if (::fstat(fd_.Get(), &locked) != 0) return Fail(errno);
        if (::stat(target_.c_str(), &now) == 0 && IdOf(now) == IdOf(locked)) {
            exists_ = true;
            id_ = IdOf(locked);
            uid_ = locked.st_uid;
            gid_ = locked.st_gid;
            mode_ = locked.st_mode & 07777;
            break;
        }
        // Another writer put a new file under the name while this one waited.
        fd_.Reset();
        if (!wait || std::chrono::steady_clock::now() >= until)
            return Fail("it is locked by another program", true);
    }
    if (ReadAll(fd_.Get(), text_) != ReadAllResult::Ok) return Fail(errno);
    if (const std::string_view kind = UnwritableTextKind(text_); !kind.empty()) {
        // Said once for each file: every later write of the run meets the same refusal.
        static std::vector<std::pair<std::string, FileId>> refused;
        std::pair<std::string, FileId> file{target_, id_};
        if (std::find(refused.begin(), refused.end(), file) == refused.end()) {
            refused.push_back(file);
            std::fprintf(stderr,
                         "%s: %s %s, which this program cannot write without damaging it; "
                         "not written (save it as plain text to keep its settings)\n",
                         program_invocation_short_name, Printable(path).c_str(),
                         std::string(kind).c_str());
        }
        return Fail(("it " + std::string(kind) + ", which this program cannot write").c_str());
    }
    RemoveStaleTemporaries();
    return true;
}

void ProfileWriter::TakeId(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) == 0) id_ = IdOf(st);
}

ProfileWriter::Result ProfileWriter::Write(std::string_view text) {
    failure_.clear();
    lockHeld_ = false;
    errno = 0;
    if (!exists_) {
        bool raced = false;
        if (CreateFile(text, raced)) return Result::Written;
        if (raced) return Result::Raced;
    } else {
        bool inPlace = false;
        if (ReplaceFile(text, inPlace)) return Result::Written;
        if (inPlace && WriteInPlace(text)) return Result::Written;
    }
    Fail(errno != 0 ? errno : EIO);
    return Result::Failed;
}

bool ProfileWriter::CreateFile(std::string_view text, bool& raced) {
    Temporary t;
    if (!MakeTemporary(dir_, base_, mode_, t)) return false;
    bool ok =
        WriteAll(t.fd.Get(), text) && ::fchmod(t.fd.Get(), mode_) == 0 && ::fsync(t.fd.Get()) == 0;
    // A link, unlike a rename, never takes the place of a file that another program has
    // created in the meantime.
    if (ok && t.anonymous) {
        ok = GiveName(dir_, base_, t, base_);
    } else if (ok) {
        ok = ::link((dir_ + t.name).c_str(), target_.c_str()) == 0;
        int error = errno;
        ::unlink((dir_ + t.name).c_str());
        errno = error;
    } else if (!t.anonymous) {
        int error = errno;
        ::unlink((dir_ + t.name).c_str());
        errno = error;
    }
    if (!ok) {
        // ENOENT: the named temporary file was taken for a stale one by the writer of
        // the file just created.
        raced = errno == EEXIST || errno == ENOENT;
        return false;
    }
    FlushFolder(dir_);
    TakeId(t.fd.Get());
    return t.fd.Close();
}

bool ProfileWriter::ReplaceFile(std::string_view text, bool& inPlace) {
    Temporary t;
    if (!MakeTemporary(dir_, base_, 0600, t)) {
        inPlace = errno == EACCES || errno == EPERM;
        return false;
    }
    auto discard = [&] {
        int error = errno;   // why the write failed, for the user
        if (!t.anonymous && !t.name.empty()) ::unlink((dir_ + t.name).c_str());
        t.fd.Reset();
        errno = error;
        return false;
    };
    // Owner and group stay what they were where the system allows it (root, or a group
    // of the user's own); a replacement that would take the file from them is not made.
    // The permission bits are set after, as chown may clear set-id bits.
    if (::fchown(t.fd.Get(), uid_, gid_) != 0) {
        struct stat st {};
        if (::fstat(t.fd.Get(), &st) != 0) return discard();
        if (st.st_uid != uid_ || st.st_gid != gid_) {
            inPlace = true;
            return discard();
        }
    }
    bool ok =
        WriteAll(t.fd.Get(), text) && ::fchmod(t.fd.Get(), mode_) == 0 && ::fsync(t.fd.Get()) == 0;
    ok = ok && GiveName(dir_, base_, t);
    if (ok && ::rename((dir_ + t.name).c_str(), target_.c_str()) != 0) {
        // A sticky folder lets nobody but the owner replace a file.
        inPlace = errno == EACCES || errno == EPERM;
        ok = false;
    }
    if (!ok) return discard();
    FlushFolder(dir_);
    TakeId(t.fd.Get());
    return t.fd.Close();
}

bool ProfileWriter::WriteInPlace(std::string_view text) {
    // The new text first and the cut after, so that the file is never shorter than its
    // new text; readers wait for the lock meanwhile. A shorter text goes out padded to
    // the old length with what a reader skips, so that a kill between the write and the
    // cut leaves the new values and a comment line, never the new text followed by the
    // old file's last bytes. One write of a session file's size (up to a page) is not
    // split by a kill, so the file reads all old or all new at every moment.
    std::string padded(text);
    if (text.size() < text_.size()) padded += Padding(text, text_.size() - text.size());
    // Room for a longer text is taken before a byte is written (the file's length stays),
    // so that a full disk or a file-size limit refuses the write with the old text whole.
    if (padded.size() > text_.size() &&
        ::fallocate(fd_.Get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(padded.size())) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    bool ok = WriteAll(fd_.Get(), padded, 0) &&
              ::ftruncate(fd_.Get(), static_cast<off_t>(text.size())) == 0;
    int error = errno;
    if (!ok) {
        // Where no room could be taken beforehand: the old text back, which fits.
        WriteAll(fd_.Get(), text_, 0);
        ::ftruncate(fd_.Get(), static_cast<off_t>(text_.size()));
    }
    bool flushed = ::fsync(fd_.Get()) == 0;
    if (!ok) errno = error;
    return ok && flushed;
}

void ProfileWriter::RemoveStaleTemporaries() {
    Fd dirFd(::open(dir_.empty() ? "." : dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd) return;
    DIR* folder = ::fdopendir(dirFd.Get());
    if (folder == nullptr) return;
    int dfd = dirFd.Release();
    uid_t me = ::geteuid();
    while (struct dirent* entry = ::readdir(folder)) {
        if (!IsTemporaryName(entry->d_name, base_)) continue;
        struct stat st {};
        if (::fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISREG(st.st_mode) && st.st_uid == me && st.st_nlink == 1)
            ::unlinkat(dfd, entry->d_name, 0);
    }
    ::closedir(folder);
}

}   // namespace common
