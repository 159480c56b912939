// The desktop's mark of a standing call: made for the device of the open port, kept
// while the port is let go to the follow-on programs and opened again for the hang-up,
// and gone once the hang-up has ended.
#include "platform/standing_call.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include <filesystem>
#include <string>

#include "platform/comm.h"
#include "platform/common/call_mark.h"
#include "tests/common/files.h"
#include "tests/common/session_dcb.h"

namespace {

namespace fs = std::filesystem;

TEST(StandingCall, TheDeviceIsMarkedFromTheCallUntilItsEndThroughTheHandOver) {
    const fs::path dir = MakeTempDir("velmora-standing-call");
    fs::create_directories(dir / "velmora" / "dosdevices");
    fs::create_directories(dir / "lock");
    fs::create_directories(dir / "runtime");
    fs::permissions(dir / "runtime", fs::perms::owner_all);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    ::setenv("VELMORA_LOCK_DIR", (dir / "lock").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
    int master, slave;
    char name[128] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    fs::create_symlink(name, dir / "velmora" / "dosdevices" / "com7");
    struct stat st {};
    ASSERT_EQ(::stat(name, &st), 0);

    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    DCB dcb = SessionDefaults(id);
    ASSERT_EQ(SetCommState(&dcb), 0);
    CallStandsOn(id);
    EXPECT_EQ(common::CallMarkHolder(st.st_rdev), ::getpid());
    // The hand-over lets the port go; the call stands.
    ASSERT_EQ(CloseComm(id), 0);
    EXPECT_EQ(common::CallMarkHolder(st.st_rdev), ::getpid());
    id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    ASSERT_EQ(CloseComm(id), 0);
    CallEnded();
    EXPECT_EQ(common::CallMarkHolder(st.st_rdev), 0);
    EXPECT_FALSE(fs::exists(common::CallMarkPath(st.st_rdev)));
    // A port that is not open marks nothing.
    CallStandsOn(id);
    EXPECT_EQ(common::CallMarkHolder(st.st_rdev), 0);

    ::close(master);
    ::close(slave);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("VELMORA_LOCK_DIR");
    ::unsetenv("XDG_RUNTIME_DIR");
    fs::remove_all(dir);
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);   // the port layer's notifiers need its event loop
    return RUN_ALL_TESTS();
}
