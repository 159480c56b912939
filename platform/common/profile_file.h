// Profile files on disk, shared safely between programs. Every access reads the whole
// file; a write replaces the whole file.
//
// Locking: a reader holds a shared flock() on the file it reads, a writer an exclusive
// one from the read of the old text to the end of the rewrite. The lock sits on the file
// itself, so it needs no second file in a folder the user may not write to, ends with
// the process that holds it (a killed writer blocks nobody), and belongs to the open file
// rather than to the process (a POSIX record lock would be dropped by the first close of
// any other descriptor of the file in the same process). Since a replace puts a new file
// under the name, a writer that got the lock checks that the name still leads to the file
// it locked, and starts again on the new one if not. Waits are bounded: a holder that
// never lets go (a stopped program) makes a write fail after a few seconds and a read go
// ahead without the lock after 100 ms, rather than hang the window.
//
// Rewriting: the new text goes to a temporary file in the same folder, flushed, then
// renamed over the file, so that a crash leaves the old file or the new one. Where the
// file system allows it the temporary file is made without a name (O_TMPFILE) and gets
// one only once complete, just before the rename; otherwise it is ".<name>.XXXXXX" from
// the start. Either way a writer killed in between can leave such a file behind; the
// next writer removes those of the same file, which it can tell from anyone else's: it
// holds the lock under which alone they are made, the name has exactly that form, they
// belong to the same user and have one link. Where the folder takes no new file (a
// folder of someone else's, a sticky folder), or the replacement could not keep the
// file's owner and group (a file of another user writable through its group), the file
// is rewritten in place instead: room for a longer text taken first, then the whole new
// text, padded with a comment line to the old length when it is shorter, and only then
// the length cut and the file flushed, so that a kill leaves all old or all new values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace common {

// An open descriptor, closed when it goes.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = other.Release();
        }
        return *this;
    }
    ~Fd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset();
    // Closing is where some file systems report a failed write, so the caller checks it.
    bool Close();

private:
    int fd_;
};

// Which file a name led to.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// Which file a name means to the profile functions, the one rule by which they tell
// whether two names are one file: where both lead to a file, the same file (device and
// inode: a symlink, a hard link, a path spelt otherwise); where one leads to none yet,
// the same name in the same folder once symlinks are followed (the file that a write
// would create there).
struct FileKey {
    std::optional<FileId> file;     // where the name leads to a file
    std::optional<FileId> folder;   // the target's folder, where there is one
    std::string target;             // symlinks followed; the name itself where they loop
    std::string base;               // the target's own name in its folder
    bool SameFile(const FileKey& other) const {
        if (file && other.file) return *file == *other.file;
        if (folder && other.folder) return *folder == *other.folder && base == other.base;
        return target == other.target;
    }
};

FileKey KeyOf(const char* path);

// Opens a file for reading. O_NONBLOCK keeps a FIFO under the name from hanging the
// program; anything but a regular file is refused.
Fd OpenRegularForReading(const char* path);

// TooLarge: only where the caller gives a limit.
enum class ReadResult { Ok, Missing, Failed, TooLarge };

// What a text is that no line of single-byte text may be written into: UTF16_TEXT (with
// or without its byte order mark) or NOT_PLAIN_TEXT; empty for plain text.
inline constexpr std::string_view UTF16_TEXT = "is UTF-16 text";
inline constexpr std::string_view NOT_PLAIN_TEXT = "is not plain text (it holds NUL bytes)";
std::string_view UnwritableTextKind(std::string_view text);

// The whole text of a file, read under a shared lock; with id, also which file it was.
// With a limit, a file longer than limit bytes is TooLarge and none of it is kept: its
// size is looked at before a byte is read, and a file that grows meanwhile is left once
// it passes the limit.
ReadResult ReadProfileFile(const char* path, std::string& text, size_t limit = SIZE_MAX,
                           FileId* id = nullptr);

// One rewrite of a file, under its exclusive lock from Lock() to the end of the object.
class ProfileWriter {
public:
    enum class Result { Written, Failed, Raced };

    // Finds the file that a write must change (symlinks followed to their target, which
    // may not exist yet), opens and locks it and reads its text. False when it must not
    // or cannot be written: not a regular file, no write permission bit at all (even for
    // root), no permission, a UTF-16 file with or without its byte order mark or any
    // other holding NUL bytes (said on standard error), or a lock that was
    // never let go.
    // With wait false a lock that another program holds fails at once, and in silence:
    // the caller tries again later and says what came of it.
    bool Lock(const char* path, bool wait = true);

    bool Exists() const { return exists_; }
    const std::string& Text() const { return text_; }
    // The file locked; after a Write, the file now under the name (a replacement is
    // another file).
    FileId Id() const { return id_; }

    // Replaces the file's text. Raced: the file was missing at Lock() and another
    // program has created it since; lock again and start over.
    Result Write(std::string_view text);

    // After a Lock() or Write() that failed: why, in words for the user ("it is locked by
    // another program", "No space left on device"), and whether it was a lock that its
    // holder has not let go, which a later try may find free.
    const std::string& Failure() const { return failure_; }
    bool LockHeld() const { return lockHeld_; }

private:
    bool TakeLock(const char* path, bool wait);
    bool Fail(int error);
    bool Fail(const char* reason, bool lockHeld = false);
    bool CreateFile(std::string_view text, bool& raced);
    bool ReplaceFile(std::string_view text, bool& inPlace);
    bool WriteInPlace(std::string_view text);
    void RemoveStaleTemporaries();
    void TakeId(int fd);

    std::string target_;
    std::string dir_;    // the target's folder, with its final '/' ("" for the current one)
    std::string base_;   // the target's own name
    Fd fd_;
    bool exists_ = false;
    FileId id_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    mode_t mode_ = 0;
    std::string text_;
    std::string failure_;
    bool lockHeld_ = false;
};

// What pads a text of an in-place rewrite to `length` more bytes: a line end when its last
// line has none, then a comment line (or a blank line where only one byte is left).
std::string Padding(std::string_view text, size_t length);

}   // namespace common
