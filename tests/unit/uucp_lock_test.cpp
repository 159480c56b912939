// The UUCP lock of a serial device: taken in the FHS form, another program's live lock
// honoured, a stale one removed, and a lock folder that takes no file is no error.
//
// Before, the dialer and the tools knew of no such lock: they opened a port that wvdial
// or pppd held, and the two programs garbled each other's commands.

#include "platform/common/uucp_lock.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/common/files.h"
#include "tests/common/forked_child.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* DEVICE = "/dev/ttyUSB7";

std::string Fhs(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10ld\n", static_cast<long>(pid));
    return text;
}

// The pid of a process that has ended and been reaped.
pid_t GonePid() {
    pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

class UucpLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("velmora-uucp");
        ::setenv("VELMORA_LOCK_DIR", dir_.c_str(), 1);
        lock_ = (dir_ / "LCK..ttyUSB7").string();
        // A live process that is not this one: the holder of "another program's" lock.
        other_ = ::fork();
        if (other_ == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    void TearDown() override {
        ::kill(other_, SIGKILL);
        ::waitpid(other_, nullptr, 0);
        ::unsetenv("VELMORA_LOCK_DIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Plant(const std::string& text) { std::ofstream(lock_, std::ios::binary) << text; }

    fs::path dir_;
    std::string lock_;
    pid_t other_ = -1;
};

TEST_F(UucpLockTest, FolderIsRunLockUnlessAnAbsoluteFolderIsNamed) {
    EXPECT_EQ(common::UucpLockPath("/dev/ttyS0"), dir_.string() + "/LCK..ttyS0");
    EXPECT_EQ(common::UucpLockPath("/dev/pts/3"), dir_.string() + "/LCK..3");
    ::setenv("VELMORA_LOCK_DIR", "relative/locks", 1);
    EXPECT_EQ(common::UucpLockFolder(), "/run/lock");
    ::unsetenv("VELMORA_LOCK_DIR");
    EXPECT_EQ(common::UucpLockPath("/dev/ttyUSB0"), "/run/lock/LCK..ttyUSB0");
}

TEST_F(UucpLockTest, TakesTheLockInTheFhsFormAndReleasesIt) {
    {
        common::UucpLock lock;
        ASSERT_TRUE(lock.Take(DEVICE));
        EXPECT_TRUE(lock.Held());
        EXPECT_EQ(ReadText(lock_), Fhs(::getpid()));
        struct stat st {};
        ASSERT_EQ(::stat(lock_.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u) << "other programs must be able to read it";
        EXPECT_EQ(common::LiveLockHolder(DEVICE), 0) << "our own lock is no other's";
        common::UucpLock second;
        EXPECT_TRUE(second.Take(DEVICE)) << "our own lock keeps nobody of ours off";
        EXPECT_FALSE(second.Held());
        second.Release();
        EXPECT_EQ(ReadText(lock_), Fhs(::getpid())) << "the second object removes nothing";
        lock.Release();
        EXPECT_FALSE(fs::exists(lock_));
        ASSERT_TRUE(lock.Take(DEVICE)) << "taken again, as for the hang-up";
    }
    EXPECT_FALSE(fs::exists(lock_)) << "the destructor gives the lock back";
}

// Each planted lock file, and whether it is another program's live lock (kept, the
// take refused) or stale (removed, the take succeeds).
TEST_F(UucpLockTest, HonoursALiveLockAndRemovesAStaleOne) {
    auto binary = [](pid_t pid) {
        int32_t value = pid;
        return std::string(reinterpret_cast<const char*>(&value), sizeof value);
    };
    struct Case {
        const char* what;
        std::string text;
        pid_t holder;
    };
    const pid_t gone = GonePid();
    const Case cases[] = {
        {"live, FHS", Fhs(other_), other_},
        {"live, no padding", std::to_string(other_) + "\n", other_},
        {"live, old binary form", binary(other_), other_},
        {"live, pid 1", Fhs(1), 1},
        {"stale, FHS", Fhs(gone), 0},
        {"stale, old binary form", binary(gone), 0},
        {"no pid at all", "garbage\n", 0},
        {"empty", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Plant(c.text);
        EXPECT_EQ(common::LiveLockHolder(DEVICE, false), c.holder);
        EXPECT_TRUE(fs::exists(lock_)) << "the query that changes nothing leaves it";
        EXPECT_EQ(common::LiveLockHolder(DEVICE), c.holder);
        EXPECT_EQ(fs::exists(lock_), c.holder != 0) << "a stale lock is removed by the query";
        Plant(c.text);
        common::UucpLock lock;
        EXPECT_EQ(lock.Take(DEVICE), c.holder == 0);
        EXPECT_EQ(lock.Holder(), c.holder);
        EXPECT_EQ(lock.Held(), c.holder == 0);
        EXPECT_EQ(ReadText(lock_), c.holder ? c.text : Fhs(::getpid()));
        lock.Release();
        EXPECT_EQ(fs::exists(lock_), c.holder != 0) << "another's lock is never removed";
        fs::remove(lock_);
    }
}

// A device in a folder below /dev has two lock names, the last part of its path (pppd,
// cu) and the path below /dev with '_' for '/' (minicom, lockdev): before, the dialer
// locked /dev/pts/4 as LCK..4 only, minicom as LCK..pts_4, and both talked to the modem.
TEST_F(UucpLockTest, ADeviceBelowAFolderOfDevIsLockedUnderBothNames) {
    int master = -1, slave = -1;
    char name[64];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    const std::string pts = name;   // /dev/pts/N
    const std::string number = pts.substr(pts.rfind('/') + 1);
    const std::string byLast = (dir_ / ("LCK.." + number)).string();
    const std::string byPath = (dir_ / ("LCK..pts_" + number)).string();
    fs::create_symlink(pts, dir_ / "com1");
    struct Case {
        std::string device;
        std::vector<std::string> locks;
    } cases[] = {
        {"/dev/ttyS0", {(dir_ / "LCK..ttyS0").string()}},
        {pts, {byLast, byPath}},
        {"/dev/serial/by-id/usb-Acme_Modem-if00",
         {(dir_ / "LCK..usb-Acme_Modem-if00").string(),
          (dir_ / "LCK..serial_by-id_usb-Acme_Modem-if00").string()}},
        {(dir_ / "com1").string(), {(dir_ / "LCK..com1").string(), byLast, byPath}},
        {(dir_ / "dev" / "ttyUSB3").string(), {(dir_ / "LCK..ttyUSB3").string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        EXPECT_EQ(common::UucpLockPaths(c.device), c.locks);
    }

    {
        common::UucpLock lock;
        ASSERT_TRUE(lock.Take(pts));
        EXPECT_EQ(ReadText(byLast), Fhs(::getpid()));
        EXPECT_EQ(ReadText(byPath), Fhs(::getpid()));
    }
    EXPECT_FALSE(fs::exists(byLast));
    EXPECT_FALSE(fs::exists(byPath));

    // minicom on /dev/pts/N: the port is its, also through a link to it.
    std::ofstream(byPath) << Fhs(other_);
    for (const std::string& device : {pts, (dir_ / "com1").string()}) {
        SCOPED_TRACE(device);
        common::UucpLock lock;
        EXPECT_FALSE(lock.Take(device));
        EXPECT_EQ(lock.Holder(), other_);
        EXPECT_EQ(lock.HolderLock(), byPath);
        EXPECT_FALSE(fs::exists(byLast)) << "all or none";
        std::string named;
        EXPECT_EQ(common::LiveLockHolder(device, false, &named), other_);
        EXPECT_EQ(named, byPath);
    }
    ::close(master);
    ::close(slave);
}

// A device reached through a link (a by-id name, /dev/modem) has two lock names, the
// link's and the device's: another program may use either, so both are honoured and both
// are taken.
TEST_F(UucpLockTest, ALinkedDeviceIsLockedUnderBothNames) {
    fs::create_directories(dir_ / "dev" / "by-id");
    std::ofstream(dir_ / "dev" / "ttyUSB3") << "";
    fs::create_symlink("../ttyUSB3", dir_ / "dev" / "by-id" / "usb-Acme");
    const std::string link = (dir_ / "dev" / "by-id" / "usb-Acme").string();
    const std::string byLink = (dir_ / "LCK..usb-Acme").string();
    const std::string byDevice = (dir_ / "LCK..ttyUSB3").string();
    EXPECT_EQ(common::UucpLockPaths(link), (std::vector<std::string>{byLink, byDevice}));
    EXPECT_EQ(common::UucpLockPaths((dir_ / "dev" / "ttyUSB3").string()),
              (std::vector<std::string>{byDevice}));
    {
        common::UucpLock lock;
        ASSERT_TRUE(lock.Take(link));
        EXPECT_EQ(ReadText(byLink), Fhs(::getpid()));
        EXPECT_EQ(ReadText(byDevice), Fhs(::getpid()));
    }
    EXPECT_FALSE(fs::exists(byLink));
    EXPECT_FALSE(fs::exists(byDevice));

    std::ofstream(byDevice) << Fhs(other_);   // pppd on /dev/ttyUSB3
    common::UucpLock lock;
    EXPECT_FALSE(lock.Take(link));
    EXPECT_EQ(lock.Holder(), other_);
    EXPECT_EQ(lock.HolderLock(), byDevice);
    EXPECT_FALSE(fs::exists(byLink)) << "all or none";
    std::string named;
    EXPECT_EQ(common::LiveLockHolder(link, false, &named), other_);
    EXPECT_EQ(named, byDevice);

    // Held under both names: the reader names the lock that the taker names, the first.
    // Before, the session checker read the files again and named the last.
    std::ofstream(byLink) << Fhs(other_);
    EXPECT_FALSE(lock.Take(link));
    EXPECT_EQ(lock.HolderLock(), byLink);
    EXPECT_EQ(common::LiveLockHolder(link, false, &named), other_);
    EXPECT_EQ(named, byLink);
}

TEST_F(UucpLockTest, ReleaseLeavesALockThatIsNoLongerOurs) {
    common::UucpLock lock;
    ASSERT_TRUE(lock.Take(DEVICE));
    Plant(Fhs(other_));   // removed as stale by someone and taken by another program
    lock.Release();
    EXPECT_EQ(ReadText(lock_), Fhs(other_));
}

// A lock folder the user may not write, or one that is missing: no lock, and no error.
TEST_F(UucpLockTest, AFolderThatTakesNoFileIsNoError) {
    ::chmod(dir_.c_str(), 0755);
    EXPECT_TRUE(AsNobody([] {
        common::UucpLock lock;
        return lock.Take(DEVICE) && !lock.Held() && lock.Holder() == 0;
    }));
    EXPECT_FALSE(fs::exists(lock_));
    ::setenv("VELMORA_LOCK_DIR", (dir_ / "missing").c_str(), 1);
    common::UucpLock lock;
    EXPECT_TRUE(lock.Take(DEVICE));
    EXPECT_FALSE(lock.Held());
}

// Another program's live lock is honoured also where we may not remove or write it.
TEST_F(UucpLockTest, ALiveLockIsSeenFromAFolderWeMayNotWrite) {
    Plant(Fhs(other_));
    ::chmod(dir_.c_str(), 0755);
    const pid_t other = other_;
    EXPECT_TRUE(AsNobody([other] {
        common::UucpLock lock;
        return !lock.Take(DEVICE) && lock.Holder() == other &&
               common::LiveLockHolder(DEVICE) == other;
    }));
}

}   // namespace
