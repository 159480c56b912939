/*
 * Checks what kind of thing stands under a path before it is opened, then leaves the size bound to
 * the profile reader. A later call turns the result into words, and it looks at the path again to
 * name its kind. That call needs errno as the failed read left it, so nothing that may change
 * errno can come between the two.
 */
#include "tools/common/session_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

common::ReadResult ReadSessionFile(const char* path, std::string& text, common::FileId* id) {
    // Never opened when it is no file: opening a serial device raises its DTR.
    if (!FileKindName(path).empty()) {
        text.clear();
        errno = EISDIR;
        return common::ReadResult::Failed;
    }
    return common::ReadProfileFile(path, text, LARGEST_SESSION_FILE, id);
}

std::string FileKindName(const char* path) {
    struct stat st {};
    // A failed stat also gives an empty text, so a missing path goes on to the reader.
    if (::stat(path, &st) != 0 || S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

std::string ReadFailure(const char* path, common::ReadResult result) {
    // Saved first, because the stat in FileKindName can overwrite errno.
    const int error = errno;
    switch (result) {
    case common::ReadResult::Ok: return {};
    case common::ReadResult::Missing: return "it does not exist";
    case common::ReadResult::TooLarge:
        return "it is larger than " + std::to_string(LARGEST_SESSION_FILE >> 20) +
               " MiB, more than any session file holds";
    case common::ReadResult::Failed: break;
    }
    // The reader refuses anything but a regular file with the error of a folder.
    if (const std::string kind = FileKindName(path); !kind.empty())
        return "it is " + kind + ", not a session file";
    return std::strerror(error);
}
