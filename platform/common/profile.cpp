// Profile files on POSIX: every call reads the whole file (session files are small and
// the program never keeps one open), and every write builds the new text in memory and
// swaps it in with a rename, so that a reader, a crash or a power cut sees either the old
// file or the new one, never a mixture.

#include "platform/profile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/common/trace.h"

namespace {

// ----------------------------------------------------------------------------------------
// Descriptors and whole-file input and output

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    ~Fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Closing is where some file systems report a failed write, so the caller checks it.
    bool close() {
        int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// Opens a profile for reading. O_NONBLOCK keeps a FIFO under the name from hanging the
// program; anything but a regular file is refused.
Fd openRegularForReading(const char* path) {
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd) return fd;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        fd.reset();
        errno = EISDIR;
    }
    return fd;
}

enum class ReadResult { Ok, Missing, Failed };

ReadResult readWholeFile(const char* path, std::string& text) {
    text.clear();
    Fd fd = openRegularForReading(path);
    if (!fd) return errno == ENOENT || errno == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
    char chunk[8192];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n > 0) {
            text.append(chunk, static_cast<size_t>(n));
        } else if (n == 0) {
            return ReadResult::Ok;
        } else if (errno != EINTR) {
            return ReadResult::Failed;
        }
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// ----------------------------------------------------------------------------------------
// The file's lines and what each of them is

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char foldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (foldCase(a[i]) != foldCase(b[i])) return false;
    return true;
}

struct Line {
    std::string_view text;     // without its line end
    std::string_view ending;   // "\r\n", "\n", or empty on a last line without one
};

std::vector<Line> splitLines(std::string_view file) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < file.size()) {
        size_t lf = file.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back({file.substr(start), {}});
            break;
        }
        size_t textEnd = lf > start && file[lf - 1] == '\r' ? lf - 1 : lf;
        lines.push_back(
            {file.substr(start, textEnd - start), file.substr(textEnd, lf + 1 - textEnd)});
        start = lf + 1;
    }
    return lines;
}

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    std::string_view name;
    std::string_view value;   // keys: the raw text after '=', untrimmed
    size_t equals = 0;        // keys: position of the '=' in the line
};

Parsed parseLine(std::string_view text) {
    Parsed p;
    std::string_view t = trim(text);
    if (t.empty() || t.front() == ';') return p;
    if (t.front() == '[') {
        size_t close = t.find(']');
        if (close != std::string_view::npos) {
            p.kind = Kind::Section;
            p.name = trim(t.substr(1, close - 1));
            return p;
        }
    }
    size_t eq = text.find('=');
    if (eq == std::string_view::npos) return p;
    p.kind = Kind::Key;
    p.name = trim(text.substr(0, eq));
    p.value = text.substr(eq + 1);
    p.equals = eq;
    return p;
}

// Where a key of a section is, in the first section of that name.
struct Place {
    std::optional<size_t> section;   // the section's header line
    std::optional<size_t> key;       // the key's first line in it
    std::optional<size_t> lastKey;   // the section's last key line
};

Place findKey(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    Place place;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        Parsed p = parseLine(lines[i].text);
        if (p.kind == Kind::Section) {
            if (inside) break;   // a later section of the same name is never read
            if (sameName(p.name, section)) {
                inside = true;
                place.section = i;
            }
        } else if (p.kind == Kind::Key && inside) {
            place.lastKey = i;
            if (!place.key && sameName(p.name, key)) place.key = i;
        }
    }
    return place;
}

std::string_view unquote(std::string_view value) {
    value = trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

// The value of a key as a reader sees it, or nothing when the file, the section or the
// key is missing.
std::optional<std::string> lookUp(const char* section, const char* key, const char* file) {
    if (section == nullptr || key == nullptr || file == nullptr) return std::nullopt;
    std::string text;
    if (readWholeFile(file, text) != ReadResult::Ok) return std::nullopt;
    std::vector<Line> lines = splitLines(text);
    Place place = findKey(lines, trim(section), trim(key));
    if (!place.key) return std::nullopt;
    return std::string(unquote(parseLine(lines[*place.key].text).value));
}

// Blanks, an optional sign and the digits after it, kept to 16 bits as they are read so
// that no length of digits can overflow.
UINT parseInt(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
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
bool canWrite(std::string_view section, std::string_view key, std::string_view value) {
    auto hasLineEnd = [](std::string_view s) { return s.find_first_of("\r\n") != s.npos; };
    if (hasLineEnd(section) || hasLineEnd(key) || hasLineEnd(value)) return false;
    if (section.find(']') != section.npos) return false;
    if (key.empty() || key.find('=') != key.npos || key.front() == ';' || key.front() == '[')
        return false;
    return true;
}

std::string withValue(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value) {
    std::vector<Line> lines = splitLines(file);
    std::string_view eol = "\n";
    for (const Line& line : lines) {
        if (!line.ending.empty()) {
            eol = line.ending;
            break;
        }
    }

    Place place = findKey(lines, section, key);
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
            Parsed p = parseLine(line.text);
            // The key as the file spells it, and the blanks the user put after '='.
            size_t valueStart = p.equals + 1;
            while (valueStart < line.text.size() && isBlank(line.text[valueStart])) ++valueStart;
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

// The file a write must replace: symlinks followed to their final target, which may not
// exist yet. Relative links count from the directory of the link.
std::optional<std::string> resolveTarget(std::string path) {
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

mode_t currentUmask() {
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

// Writes text to a new file beside target and renames it over target. The temporary file
// is named ".<file name>.XXXXXX" (six random characters), hidden and never matching the
// session file's own name; a writer killed before the rename leaves one behind, which
// nothing reads.
bool replaceFile(const std::string& target, std::string_view text, const struct stat* original) {
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + base + ".XXXXXX";

    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd) return false;

    bool ok = writeAll(fd.get(), text);
    if (ok && original != nullptr) {
        // The group (or, for root, the owner) of the file stays what it was where the
        // system allows it; the permission bits are set after, as chown may clear set-id bits.
        if (::fchown(fd.get(), original->st_uid, original->st_gid) != 0) {
            // Not being allowed to give the file away is no reason to refuse the write.
        }
    }
    mode_t mode = original != nullptr ? (original->st_mode & 07777) : (0666 & ~currentUmask());
    ok = ok && ::fchmod(fd.get(), mode) == 0;
    ok = ok && ::fsync(fd.get()) == 0;
    ok = fd.close() && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }

    // The rename itself reaches the disk only when the directory is flushed. The file has
    // been replaced by now either way, so a failure here does not fail the write.
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd) ::fsync(dirFd.get());
    return true;
}

}   // namespace

UINT GetPrivateProfileInt(const char* section, const char* key, int16_t defaultValue,
                          const char* file) {
    std::optional<std::string> value = lookUp(section, key, file);
    if (!value || value->empty()) return static_cast<UINT>(defaultValue);
    return parseInt(*value);
}

int16_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                char* buffer, int16_t size, const char* file) {
    if (buffer == nullptr || size <= 0) return 0;
    std::optional<std::string> value = lookUp(section, key, file);
    std::string_view text =
        value ? std::string_view(*value) : std::string_view(defaultValue ? defaultValue : "");
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memmove(buffer, text.data(), n);   // a caller may pass its buffer as the default
    buffer[n] = '\0';
    return static_cast<int16_t>(n);
}

static BOOL WriteProfileValue(const char* section, const char* key, const char* value,
                              const char* file) {
    if (section == nullptr || key == nullptr || value == nullptr || file == nullptr ||
        *file == '\0')
        return FALSE;
    std::string_view sectionName = trim(section);
    std::string_view keyName = trim(key);
    if (!canWrite(sectionName, keyName, value)) return FALSE;

    std::optional<std::string> target = resolveTarget(file);
    if (!target) return FALSE;

    struct stat st {};
    bool exists = ::stat(target->c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return FALSE;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return FALSE;
        // The mode bits decide even for root, who could otherwise replace any file. A user
        // who may not write the file must not get round that by renaming over it.
        if ((st.st_mode & 0222) == 0 || ::access(target->c_str(), W_OK) != 0) return FALSE;
    }

    std::string before;
    if (exists && readWholeFile(target->c_str(), before) != ReadResult::Ok) return FALSE;
    std::string after = withValue(before, sectionName, keyName, value);
    if (exists && after == before) return TRUE;
    return replaceFile(*target, after, exists ? &st : nullptr) ? TRUE : FALSE;
}

BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const char* file) {
    BOOL written = WriteProfileValue(section, key, value, file);
    if (common::Tracing())
        common::Trace("write", "[" + common::EscapeBytes(section ? section : "") + "] " +
                                   common::EscapeBytes(key ? key : "") + "=" +
                                   common::EscapeBytes(value ? value : "") +
                                   (written ? " ok" : " failed"));
    return written;
}

HFILE _lopen(const char* path, int mode) {
    if (path == nullptr || mode != OF_READ) return HFILE_ERROR;
    Fd fd = openRegularForReading(path);
    if (!fd) return HFILE_ERROR;
    // The handle is only ever closed again; the flag would only surprise a reader.
    int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd.release();
}

HFILE _lclose(HFILE file) {
    if (file < 0) return HFILE_ERROR;
    return ::close(file) == 0 ? 0 : HFILE_ERROR;
}
