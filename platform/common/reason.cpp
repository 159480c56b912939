#include "platform/reason.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

void ReportReason(const char* text) {
    std::string line = "velmora-dialer: ";
    line += text;
    line += '\n';
    size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else
            return;
    }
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
