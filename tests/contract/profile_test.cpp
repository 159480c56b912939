// Session files: both builds read and write the same files with the one shared
// implementation; this checks that it is linked and answers alike in both.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/profile.h"
#include "tests/contract/driver.h"

namespace {

// Gives each test a new directory of its own; path_ names a file in it that does not exist until
// the test writes it.
class Profile : public ContractTest {
protected:
    void SetUp() override {
        ContractTest::SetUp();
        // A writable array, since mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/velmora-contract-ini-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/session.ini";
    }
    void TearDown() override {
        // The file goes first, because rmdir removes only an empty directory.
        std::remove(path_.c_str());
        rmdir(dir_.c_str());
        ContractTest::TearDown();
    }
    std::string dir_;
    std::string path_;
};

TEST_F(Profile, WrittenKeysReadBackAndMissingOnesGiveTheDefault) {
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // calls below open the file.
    std::ofstream(path_, std::ios::binary) << "[Port]\r\nPortName=COM2\r\nSpeed = 2400 \r\n";
    ASSERT_TRUE(WritePrivateProfileString("Stats", "Calls", "12", path_.c_str()));
    // Other letter case must still match [Port] and PortName, replacing COM2 instead of adding a
    // second key.
    ASSERT_TRUE(WritePrivateProfileString("port", "portname", "COM3", path_.c_str()));

    char buffer[32];
    // The result counts the characters of "COM3" without the terminating zero.
    EXPECT_EQ(
        GetPrivateProfileString("Port", "PortName", "COM1", buffer, sizeof buffer, path_.c_str()),
        4);
    EXPECT_STREQ(buffer, "COM3");
    EXPECT_EQ(GetPrivateProfileInt("Port", "Speed", 19200, path_.c_str()), 2400);
    EXPECT_EQ(GetPrivateProfileInt("Stats", "Calls", 0, path_.c_str()), 12);
    EXPECT_EQ(GetPrivateProfileInt("Stats", "Missing", 7, path_.c_str()), 7);
    GetPrivateProfileString("Nowhere", "Key", "none", buffer, sizeof buffer, path_.c_str());
    EXPECT_STREQ(buffer, "none");

    std::ifstream in(path_, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Comparing every byte shows that the replaced key keeps its spelling, the untouched Speed
    // line its blanks, and the new section lands at the end with CRLF.
    EXPECT_EQ(text, "[Port]\r\nPortName=COM3\r\nSpeed = 2400 \r\n[Stats]\r\nCalls=12\r\n");
}

TEST_F(Profile, FileIsFoundByOpening) {
    EXPECT_EQ(_lopen(path_.c_str(), OF_READ), HFILE_ERROR);
    std::ofstream(path_) << "[Port]\n";
    HFILE file = _lopen(path_.c_str(), OF_READ);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_EQ(_lclose(file), 0);
}

}   // namespace
