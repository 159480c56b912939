// A dialer's mark of a standing call on a device (platform/common/call_mark.h), made by a
// process of the test's own as the dialer makes it: one that stays until the test ends
// (a dialer with its call up), or one that has gone (a dialer that was killed, its mark
// stale). The mark goes into the runtime folder that XDG_RUNTIME_DIR names.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/common/call_mark.h"

class CallMarker {
public:
    enum Life { Stays, Gone };

    CallMarker(const std::string& device, Life life) {
        struct stat st {};
        EXPECT_EQ(::stat(device.c_str(), &st), 0) << device;
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_ = ::fork();
        if (pid_ == 0) {
            char made = common::MarkCall(st.st_rdev, device) ? '1' : '0';
            (void)!::write(ready[1], &made, 1);
            if (life == Stays) ::pause();
            ::_exit(0);
        }
        ::close(ready[1]);
        char made = 0;
        EXPECT_EQ(::read(ready[0], &made, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(made, '1') << "no mark made for " << device;
        if (life == Gone) Reap();
    }
    ~CallMarker() {
        if (running_) ::kill(pid_, SIGKILL);
        Reap();
    }
    CallMarker(const CallMarker&) = delete;
    CallMarker& operator=(const CallMarker&) = delete;

    pid_t Pid() const { return pid_; }

private:
    void Reap() {
        if (!running_) return;
        ::waitpid(pid_, nullptr, 0);
        running_ = false;
    }
    pid_t pid_ = -1;
    bool running_ = true;
};
