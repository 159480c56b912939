// Another program that holds a file or a port open, as a test needs one: a forked child
// that opens the path, runs `how` on its descriptor (a flock, a TIOCEXCL) and waits to be
// killed. The constructor returns once the child holds it; the destructor ends the child,
// so that a failed assertion never leaves it behind.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

class PortHolder {
public:
    PortHolder(const char* path, const std::function<void(int)>& how) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(path, O_RDWR | O_NOCTTY);
            if (fd >= 0) how(fd);
            (void)!::write(ready[1], "x", 1);
            ::pause();
            _exit(0);
        }
        char c;
        if (::read(ready[0], &c, 1) != 1) ADD_FAILURE() << "holder did not start";
        ::close(ready[0]);
        ::close(ready[1]);
    }
    PortHolder(const PortHolder&) = delete;
    PortHolder& operator=(const PortHolder&) = delete;
    ~PortHolder() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};
