// Whom a busy port's reason names, read from a /proc of the test's own: the process
// that holds the device's flock() (a line of /proc/locks), else the programs that have
// the device open (their fd links), named by their comm. The dialer, the probe and the
// checker name holders through this code; before, the dialer said only "held by another
// program" where the checker named "picocom (pid N)".
#include "platform/common/port_holders.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/common/port_advice.h"
#include "tests/common/files.h"

namespace {

namespace fs = std::filesystem;

class PortHoldersTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("velmora-holders");
        proc_ = (dir_ / "proc").string();
        device_ = (dir_ / "ttyUSB0").string();
        std::ofstream(device_) << "";
        struct stat st {};
        ASSERT_EQ(::stat(device_.c_str(), &st), 0);
        char node[64];
        std::snprintf(node, sizeof node, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                      static_cast<unsigned long>(st.st_ino));
        node_ = node;
        fs::create_directories(proc_);
        std::ofstream(proc_ + "/locks") << "";
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A process of the fake /proc: its name, and what its descriptors lead to.
    void Process(int pid, const std::string& name, const std::vector<std::string>& open) {
        const fs::path p = fs::path(proc_) / std::to_string(pid);
        fs::create_directories(p / "fd");
        if (!name.empty()) std::ofstream(p / "comm") << name << "\n";
        int fd = 3;
        for (const std::string& target : open)
            fs::create_symlink(target, p / "fd" / std::to_string(fd++));
    }
    void Locks(const std::string& text) { std::ofstream(proc_ + "/locks") << text; }
    // What /proc/PID/fdinfo/FD says of a descriptor (descriptors are numbered from 3).
    void FdInfo(int pid, int fd, const std::string& text) {
        const fs::path dir = fs::path(proc_) / std::to_string(pid) / "fdinfo";
        fs::create_directories(dir);
        std::ofstream(dir / std::to_string(fd)) << text;
    }

    fs::path dir_;
    std::string proc_, device_, node_;
};

TEST_F(PortHoldersTest, TheFlocksHolderIsNamedElseThoseThatHaveTheDeviceOpen) {
    Process(4242, "picocom", {device_});
    Process(4343, "cat", {device_, "/dev/null"});
    Process(4444, "", {device_});   // a process whose name cannot be read
    Process(4545, "bash", {"/dev/pts/1"});
    struct Case {
        const char* name;
        std::string locks;
        std::string named;
    } cases[] = {
        {"picocom's flock", "1: FLOCK  ADVISORY  WRITE 4242 " + node_ + " 0 EOF\n",
         "picocom (pid 4242)"},
        {"a waiter's line and POSIX locks are no holders",
         "1: POSIX  ADVISORY  WRITE 4545 " + node_ + " 0 EOF\n1: -> FLOCK  ADVISORY  WRITE 4343 " +
             node_ + " 0 EOF\n2: FLOCK  ADVISORY  WRITE 4242 " + node_ + " 0 EOF\n",
         "picocom (pid 4242)"},
        {"a flock of another node", "1: FLOCK  ADVISORY  WRITE 4545 00:05:1 0 EOF\n",
         "picocom (pid 4242), cat (pid 4343) and a program (pid 4444)"},
        {"no lock at all", "", "picocom (pid 4242), cat (pid 4343) and a program (pid 4444)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Locks(c.locks);
        std::vector<common::PortHolder> holders = common::HoldersOf(proc_, device_);
        // /proc lists processes in any order.
        std::sort(holders.begin(), holders.end(),
                  [](const auto& a, const auto& b) { return a.pid < b.pid; });
        EXPECT_EQ(common::Named(holders), c.named);
    }
    // Through a link, as a COM name reaches the device.
    fs::create_symlink(device_, dir_ / "com1");
    Locks("1: FLOCK  ADVISORY  WRITE 4242 " + node_ + " 0 EOF\n");
    EXPECT_EQ(common::Named(common::HoldersOf(proc_, (dir_ / "com1").string())),
              "picocom (pid 4242)");
}

// Who is in a call on a pseudo-terminal, for the close that must not hang up anyone's
// session: whoever has the line open (GNU screen, a script's cat), but neither an O_PATH
// descriptor, which opens nothing (the dialer's own on a line it has let go), nor the far
// end, which holds the line's master and a slave beside it to keep the line up (a modem
// emulator). Before, only a lock, a flock or the exclusive flag counted, and screen got
// "+++" and "ATH" typed into its session.
TEST_F(PortHoldersTest, TheUsersOfALineAreThoseThatHaveItOpenButItsFarEnd) {
    int master = -1, slave = -1;
    char name[64];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string line = name;
    struct stat st {};
    ASSERT_EQ(::stat(line.c_str(), &st), 0);
    const std::string index = std::to_string((major(st.st_rdev) - 136) * 256 + minor(st.st_rdev));
    const std::string other = std::to_string(std::stoi(index) + 1);
    Process(100, "screen", {line});
    FdInfo(100, 3, "pos:\t0\nflags:\t0100002\nmnt_id:\t28\n");
    Process(101, "velmora-dialer", {line});
    FdInfo(101, 3, "pos:\t0\nflags:\t012000000\nmnt_id:\t28\n");
    Process(102, "velmora-modemsim", {"/dev/ptmx", line});
    FdInfo(102, 3, "flags:\t0102002\ntty-index:\t" + index + "\n");
    Process(103, "socat", {"/dev/pts/ptmx", line});   // another line's master
    FdInfo(103, 3, "flags:\t0102002\ntty-index:\t" + other + "\n");
    Process(104, "cat", {line});   // no fdinfo to be read: it counts
    const auto named = [](std::vector<common::PortHolder> holders) {
        std::sort(holders.begin(), holders.end(),
                  [](const auto& a, const auto& b) { return a.pid < b.pid; });
        return common::Named(holders);
    };
    EXPECT_EQ(named(common::UsersOf(proc_, line)),
              "screen (pid 100), socat (pid 103) and cat (pid 104)");
    EXPECT_EQ(named(common::OpenedBy(proc_, line)),
              "screen (pid 100), velmora-modemsim (pid 102), socat (pid 103) and cat (pid 104)");
    // Through a link, as a COM name reaches the line.
    fs::create_symlink(line, dir_ / "com1");
    EXPECT_EQ(named(common::UsersOf(proc_, (dir_ / "com1").string())),
              "screen (pid 100), socat (pid 103) and cat (pid 104)");
    // A device that is no pseudo-terminal has no far end of the kind.
    Process(105, "pppd", {device_});
    EXPECT_EQ(named(common::UsersOf(proc_, device_)), "pppd (pid 105)");
    close(master);
    close(slave);
}

TEST_F(PortHoldersTest, NobodyNamedIsAnotherProgram) {
    EXPECT_EQ(common::Named(common::HoldersOf(proc_, device_)), "another program");
    EXPECT_EQ(common::Named({{7, "pppd"}, {8, "chat"}}), "pppd (pid 7) and chat (pid 8)");
    // The dialer's reason beside the system's words, for the real /proc: this process
    // holds no lock of a plain file, and has it open nowhere.
    EXPECT_EQ(common::PortAdvice("COM1", device_, EBUSY), " — held by another program");
}

}   // namespace
