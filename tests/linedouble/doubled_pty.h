// A pseudo-terminal pair with the shared file of the line double (tools/modemsim/lines.h),
// for tests that have the double preloaded (LD_PRELOAD): the test plays the modem's
// side through the master and the shared lines, and opens the slave as the serial line.
// DSR and CTS start on, as a modem that is ready shows them.
//
// The double maps the file named by VELMORA_LINEDOUBLE when the slave is first touched
// and keeps it, so a test process has one of these at a time, made before it opens the
// slave.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tools/modemsim/lines.h"

struct DoubledPty {
    DoubledPty() {
        dir = MakeTempDir("velmora-linedouble");
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(master, 0);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slavePath = ptsname(master);
        struct stat st {};
        EXPECT_EQ(stat(slavePath.c_str(), &st), 0);
        const std::string path = (dir / "lines").string();
        shared = modemlines::Map(path.c_str(), true, st.st_rdev);
        EXPECT_NE(shared, nullptr);
        if (shared == nullptr) return;
        const std::string nudgePath = modemlines::NudgePath(path.c_str());
        EXPECT_EQ(mkfifo(nudgePath.c_str(), 0600), 0);
        nudge = open(nudgePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        modemlines::SetDce(*shared, TIOCM_DSR | TIOCM_CTS);
        EXPECT_EQ(setenv(modemlines::ENVIRONMENT, path.c_str(), 1), 0);
    }
    ~DoubledPty() {
        if (nudge >= 0) close(nudge);
        if (master >= 0) close(master);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    DoubledPty(const DoubledPty&) = delete;
    DoubledPty& operator=(const DoubledPty&) = delete;

    // DTR and RTS as the program's side drives them.
    unsigned Dte() const { return shared->dte.load(); }

    // Whether the program's side has nudged the modem's since the last look.
    bool Nudged() const {
        char bytes[64];
        bool any = false;
        while (read(nudge, bytes, sizeof bytes) > 0) any = true;
        return any;
    }

    std::filesystem::path dir;
    int master = -1;
    int nudge = -1;
    std::string slavePath;
    modemlines::Shared* shared = nullptr;
};
