// The mark of a standing call: written whole in the user's runtime folder, named by the
// device's number and read back by any name of the device, honoured only while its
// process lives, removed only by its own process, and never written into a folder that
// another user could change (a mark there could be faked, or the folder swapped for a
// link that sends the write elsewhere).
#include "platform/common/call_mark.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/common/call_marker.h"
#include "tests/common/files.h"

namespace {

namespace fs = std::filesystem;

class CallMarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = MakeTempDir("velmora-call-mark");
        fs::create_directories(dir_ / "runtime");
        fs::permissions(dir_ / "runtime", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "runtime").c_str(), 1);
        char name[128] = {};
        ASSERT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        device_ = name;
        struct stat st {};
        ASSERT_EQ(::stat(name, &st), 0);
        number_ = st.st_rdev;
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::close(master_);
        ::close(slave_);
        fs::remove_all(dir_);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir_;
    int master_ = -1, slave_ = -1;
    std::string device_;
    dev_t number_ = 0;
};

TEST_F(CallMarkTest, AMarkNamesItsProcessUntilItIsRemoved) {
    ASSERT_TRUE(common::MarkCall(number_, device_));
    const std::string mark = common::CallMarkPath(number_);
    EXPECT_EQ(fs::path(mark).parent_path(), dir_ / "runtime" / "velmora");
    EXPECT_EQ(fs::status(dir_ / "runtime" / "velmora").permissions() & fs::perms::all,
              fs::perms::owner_all);
    char pid[16];
    std::snprintf(pid, sizeof pid, "%10ld\n", static_cast<long>(::getpid()));
    EXPECT_EQ(Read(mark), std::string(pid) + device_ + "\n");
    EXPECT_EQ(common::CallMarkHolder(number_), ::getpid());
    common::UnmarkCall(number_);
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_EQ(common::CallMarkHolder(number_), 0);
}

// Another dialer's mark is its own to remove; once that dialer has gone, it is stale.
TEST_F(CallMarkTest, AnotherProcesssMarkStaysAndCountsOnlyWhileItLives) {
    {
        CallMarker other(device_, CallMarker::Stays);
        common::UnmarkCall(number_);
        EXPECT_EQ(common::CallMarkHolder(number_), other.Pid());
    }
    EXPECT_TRUE(fs::exists(common::CallMarkPath(number_)));
    EXPECT_EQ(common::CallMarkHolder(number_), 0);
    // The next call on the device replaces the stale mark.
    ASSERT_TRUE(common::MarkCall(number_, device_));
    EXPECT_EQ(common::CallMarkHolder(number_), ::getpid());
}

// Where no mark can be written safely, none is: the call goes on unmarked.
struct RefusedCase {
    const char* name;
    std::function<void(const fs::path& runtime)> prepare;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }
const RefusedCase REFUSED_CASES[] = {
    {"NoRuntimeFolder", [](const fs::path&) { ::unsetenv("XDG_RUNTIME_DIR"); }},
    {"RuntimeFolderNotAbsolute", [](const fs::path&) { ::setenv("XDG_RUNTIME_DIR", "run", 1); }},
    {"FolderOthersMayWrite",
     [](const fs::path& runtime) {
         fs::create_directories(runtime / "velmora");
         fs::permissions(runtime / "velmora", fs::perms::all);
     }},
    {"FolderIsALink",
     [](const fs::path& runtime) {
         fs::create_directories(runtime / "elsewhere");
         fs::permissions(runtime / "elsewhere", fs::perms::owner_all);
         fs::create_directory_symlink(runtime / "elsewhere", runtime / "velmora");
     }},
};

class RefusedMark : public CallMarkTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedMark, NoMarkIsWritten) {
    const fs::path runtime = dir_ / "runtime";
    GetParam().prepare(runtime);
    EXPECT_FALSE(common::MarkCall(number_, device_));
    EXPECT_EQ(common::CallMarkHolder(number_), 0);
    for (const auto& entry : fs::recursive_directory_iterator(runtime))
        EXPECT_EQ(entry.path().filename().string().rfind("call-", 0), std::string::npos)
            << entry.path();
}
INSTANTIATE_TEST_SUITE_P(Table, RefusedMark, ::testing::ValuesIn(REFUSED_CASES),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                             return std::string(info.param.name);
                         });

}   // namespace
