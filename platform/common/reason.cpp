#include "platform/reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/common/write_all.h"

void ReportReason(const char* text) {
    std::string line = "velmora-dialer: ";
    line += text;
    line += '\n';
    common::WriteAll(STDERR_FILENO, line);
}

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
