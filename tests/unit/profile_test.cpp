// Profile files read and written on real files in a fresh temporary directory per test.

#include "platform/profile.h"
#include "platform/common/profile_file.h"
#include "tests/common/files.h"
#include "tests/common/forked_child.h"
#include "tests/common/held_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "velmora-profile-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

void WriteText(const std::string& path, const std::string& text, mode_t mode = 0644) {
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << text; }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Names in a directory, sorted: shows a temporary file left behind or a file created
// where none should be.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

const char* const DEFAULT = "<default>";

std::string GetString(const char* section, const char* key, const std::string& file,
                      int16_t size = 256) {
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '#');
    GetPrivateProfileString(section, key, DEFAULT, buffer.data(), size, file.c_str());
    return buffer.data();
}

class ProfileTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir / "session.ini";
};

// ---------------------------------------------------------------------------------------
// Reading

const char* const READ_FILE =
    "orphan=before any section\n"
    "; written by hand\n"
    "[Modem]\n"
    "Init=ATZ\n"
    "Empty=\n"
    "Blank =    \n"
    "  Busy  =  LINE BUSY  \n"
    "No dial tone=NO DIALTONE\n"
    "DIAL=ATDP\n"
    "Tabs\t=\tTAB\t\n"
    "Quoted=\"  spaced  \"\n"
    "Single='x'\n"
    "Unmatched=\"abc'\n"
    "OnlyQuotes=\"\"\n"
    "Equals=a=b;c\n"
    ";Connect=commented out\n"
    "  ; Hangup=commented after blanks\n"
    "no equals sign here\n"
    "Init=second of the same key\n"
    "[ Host ]\n"
    "Name=Example BBS\n"
    "[modem]\n"
    "Connect=in a second section of the same name\n"
    "[Empty section]\n";

struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

const ReadCase READ_CASES[] = {
    {"Modem", "Init", "ATZ"},   // first of two keys
    {"MODEM", "init", "ATZ"},
    {" Modem ", " Init ", "ATZ"},
    {"Modem", "Empty", ""},   // present and empty: not the default
    {"Modem", "Blank", ""},
    {"Modem", "Busy", "LINE BUSY"},
    {"Modem", "No dial tone", "NO DIALTONE"},
    {"modem", "NO DIAL TONE", "NO DIALTONE"},
    {"Modem", "No  dial tone", DEFAULT},   // inner blanks are part of the name
    {"Modem", "Dial", "ATDP"},
    {"Modem", "Tabs", "TAB"},
    {"Modem", "Quoted", "  spaced  "},
    {"Modem", "Single", "x"},
    {"Modem", "Unmatched", "\"abc'"},
    {"Modem", "OnlyQuotes", ""},
    {"Modem", "Equals", "a=b;c"},
    {"Modem", "Connect", DEFAULT},   // commented here, and the later [modem] is not read
    {"Modem", "Hangup", DEFAULT},
    {"Modem", "no equals sign here", DEFAULT},
    {"Modem", "Name", DEFAULT},     // belongs to the next section
    {"Modem", "orphan", DEFAULT},   // before any section
    {"", "orphan", DEFAULT},
    {"Host", "Name", "Example BBS"},
    {"host", "Init", DEFAULT},
    {"Empty section", "Name", DEFAULT},
    {"Login", "Expect0", DEFAULT},
    {"Modem", "Missing", DEFAULT},
};

TEST_F(ProfileTest, ReadsValuesWithTheFileRules) {
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(eol[0] == '\n' ? "LF" : eol[1] == '\n' ? "CR LF" : "CR");
        WriteText(path, ReplaceAll(READ_FILE, "\n", eol));
        for (const ReadCase& c : READ_CASES) {
            SCOPED_TRACE(std::string("[") + c.section + "] " + c.key);
            EXPECT_EQ(GetString(c.section, c.key, path), c.expected);
        }
    }
}

TEST_F(ProfileTest, MissingOrUnreadableFileReadsDefaults) {
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    for (const std::string& file : {dir / "absent.ini", dir / "nowhere/session.ini", dir / "folder",
                                    dir / "fifo", std::string()}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(GetString("Modem", "Busy", file), DEFAULT);
        EXPECT_EQ(static_cast<int16_t>(GetPrivateProfileInt("Modem", "MaxRetry", -4, file.c_str())),
                  -4);
    }
}

struct IntCase {
    const char* text;   // the value in the file; nullptr: no such key
    int16_t defaultValue;
    int16_t expected;
};

const IntCase INT_CASES[] = {
    {"42", 7, 42},        {"-4", 7, -4},        {"+5", 7, 5},
    {" 7 ", 9, 7},        {"007", 9, 7},        {"-0", 9, 0},
    {"12abc", 7, 12},     {"abc", 7, 0},   // no digits: 0, not the default
    {"-", 7, 0},          {"- 5", 7, 0},   // the digits must follow the sign
    {"0x1F", 7, 0},       {"3.9", 7, 3},        {"\"-2\"", 7, -2},
    {"32767", 7, 32767},  {"32768", 7, -32768}, {"-32768", 7, -32768},
    {"65535", 7, -1},     {"70000", 7, 4464},   {"-70000", 7, -4464},
    {"4294967297", 7, 1},   // 2^32 + 1: wraps, does not saturate
    {"", 7, 7},             // present and empty: the default
    {"''", 7, 7},         {nullptr, 7, 7},      {nullptr, -4, -4},
};

TEST_F(ProfileTest, ReadsIntegersAsSixteenBits) {
    std::string text = "[Numbers]\n";
    for (size_t i = 0; i < std::size(INT_CASES); ++i)
        if (INT_CASES[i].text) text += "k" + std::to_string(i) + "=" + INT_CASES[i].text + "\n";
    WriteText(path, text);

    for (size_t i = 0; i < std::size(INT_CASES); ++i) {
        const IntCase& c = INT_CASES[i];
        SCOPED_TRACE(c.text ? std::string("value \"") + c.text + "\"" : "no key");
        std::string key = "k" + std::to_string(i);
        UINT raw = GetPrivateProfileInt("Numbers", key.c_str(), c.defaultValue, path.c_str());
        EXPECT_EQ(static_cast<int16_t>(raw), c.expected);
    }
    // The 16-bit pattern itself, which callers taking the value as unsigned see.
    EXPECT_EQ(GetPrivateProfileInt("Numbers", "k1", 0, path.c_str()), 0xFFFCu);
    EXPECT_EQ(GetPrivateProfileInt("Numbers", "none", -4, path.c_str()), 0xFFFCu);
}

struct BufferCase {
    const char* key;
    int16_t size;
    const char* expected;
};

TEST_F(ProfileTest, CutsTextToTheBufferAndNeverWritesPastIt) {
    WriteText(path, "[Comm]\nPort=COM10:\n");
    const BufferCase cases[] = {
        {"Port", 7, "COM10:"},        {"Port", 6, "COM10"}, {"Port", 2, "C"}, {"Port", 1, ""},
        {"Missing", 5, "<def"},   // the default is cut the same way
        {"Missing", 10, "<default>"},
    };
    for (const BufferCase& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " into " + std::to_string(c.size));
        char buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), '#');
        int16_t n = GetPrivateProfileString("Comm", c.key, DEFAULT, buffer, c.size, path.c_str());
        EXPECT_STREQ(buffer, c.expected);
        EXPECT_EQ(n, static_cast<int16_t>(std::strlen(c.expected)));
        for (size_t i = static_cast<size_t>(c.size); i < sizeof buffer; ++i)
            EXPECT_EQ(buffer[i], '#') << "byte " << i;
    }

    char untouched[4] = {'#', '#', '#', '#'};
    for (int16_t size : {0, -1, -32768}) {
        EXPECT_EQ(GetPrivateProfileString("Comm", "Port", DEFAULT, untouched, size, path.c_str()),
                  0);
        EXPECT_EQ(std::string(untouched, 4), "####");
    }
    EXPECT_EQ(GetPrivateProfileString("Comm", "Port", DEFAULT, nullptr, 6, path.c_str()), 0);

    char buffer[8];
    EXPECT_EQ(GetPrivateProfileString("Comm", "Missing", nullptr, buffer, 8, path.c_str()), 0);
    EXPECT_STREQ(buffer, "");
}

// ---------------------------------------------------------------------------------------
// Writing

struct WriteCase {
    const char* what;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

const char* const STATISTICS =
    "; statistics kept by the dialer\n"
    "[Month]\n"
    "Last=3\n"
    "  Calls = 5  \n"
    "Hours=1\n"
    "\n"
    "[Total]\n"
    "Calls=9\n";

const WriteCase WRITE_CASES[] = {
    {"longer value; blanks before the value kept", STATISTICS, "Month", "Calls", "12",
     "; statistics kept by the dialer\n[Month]\nLast=3\n  Calls = "
     "12\nHours=1\n\n[Total]\nCalls=9\n"},
    {"shorter value, in the last section", STATISTICS, "Total", "Calls", "",
     "; statistics kept by the dialer\n[Month]\nLast=3\n  Calls = 5  "
     "\nHours=1\n\n[Total]\nCalls=\n"},
    {"new key after the section's last key, before its blank line", STATISTICS, "month", "Seconds",
     "59",
     "; statistics kept by the dialer\n[Month]\nLast=3\n  Calls = 5  \nHours=1\nSeconds=59\n\n"
     "[Total]\nCalls=9\n"},
    {"new section at the end", STATISTICS, "Window", "XPosition", "-4",
     "; statistics kept by the dialer\n[Month]\nLast=3\n  Calls = 5  \nHours=1\n\n[Total]\n"
     "Calls=9\n[Window]\nXPosition=-4\n"},
    {"key spelled as the file spells it", "[WINDOW]\nxposition=1\n", "Window", "XPosition", "-4",
     "[WINDOW]\nxposition=-4\n"},
    {"name with blanks", "[Modem]\nNo dial tone = X\n", "modem", "No Dial Tone", "NONE",
     "[Modem]\nNo dial tone = NONE\n"},
    {"value with '=' and ';'", "[A]\na=1\n", "A", "a", "b=c;d", "[A]\na=b=c;d\n"},
    {"comments and blank lines after the last key stay after it",
     "[A]\na=1\n; about B\n\n[B]\nb=1\n", "A", "x", "5", "[A]\na=1\nx=5\n; about B\n\n[B]\nb=1\n"},
    {"section without keys", "[A]\n\n[B]\nb=1\n", "A", "x", "5", "[A]\nx=5\n\n[B]\nb=1\n"},
    {"commented key is not the key", "[A]\n;a=1\n", "A", "a", "2", "[A]\na=2\n;a=1\n"},
    {"header with blanks inside", "[ Host ]\nName=x\n", "Host", "Phone", "555",
     "[ Host ]\nName=x\nPhone=555\n"},
    {"first of two keys", "[A]\na=1\na=2\n[a]\na=3\n", "A", "a", "9", "[A]\na=9\na=2\n[a]\na=3\n"},
    {"new key goes to the first of two sections", "[A]\na=1\n[a]\na=3\n", "A", "n", "1",
     "[A]\na=1\nn=1\n[a]\na=3\n"},
    {"key before any section is not in the section", "a=1\n[A]\nb=1\n", "A", "a", "2",
     "a=1\n[A]\nb=1\na=2\n"},
    {"empty file", "", "A", "a", "1", "[A]\na=1\n"},
    {"last line without line end: value", "[A]\na=1", "A", "a", "22", "[A]\na=22"},
    {"last line without line end: new key", "[A]\na=1", "A", "b", "2", "[A]\na=1\nb=2\n"},
    {"last line without line end: new section", "[A]\na=1", "B", "b", "2", "[A]\na=1\n[B]\nb=2\n"},
    {"CR LF: value", "[Month]\r\nLast=3\r\n\r\n[Total]\r\nCalls=9\r\n", "Month", "Last", "28",
     "[Month]\r\nLast=28\r\n\r\n[Total]\r\nCalls=9\r\n"},
    {"CR LF: new key", "[Month]\r\nLast=3\r\n\r\n[Total]\r\nCalls=9\r\n", "Month", "Calls", "0",
     "[Month]\r\nLast=3\r\nCalls=0\r\n\r\n[Total]\r\nCalls=9\r\n"},
    {"CR LF: new section", "[Month]\r\nLast=3\r\n\r\n[Total]\r\nCalls=9\r\n", "Window", "YPosition",
     "7", "[Month]\r\nLast=3\r\n\r\n[Total]\r\nCalls=9\r\n[Window]\r\nYPosition=7\r\n"},
    {"CR LF: new section after a last line without line end", "[A]\r\na=1", "B", "b", "2",
     "[A]\r\na=1\r\n[B]\r\nb=2\r\n"},
    {"CR: value", "[Month]\rLast=3\r\r[Total]\rCalls=9\r", "Total", "Calls", "10",
     "[Month]\rLast=3\r\r[Total]\rCalls=10\r"},
    {"CR: new key", "[Month]\rLast=3\r\r[Total]\rCalls=9\r", "Month", "Calls", "0",
     "[Month]\rLast=3\rCalls=0\r\r[Total]\rCalls=9\r"},
    {"CR: new section", "[A]\ra=1", "B", "b", "2", "[A]\ra=1\r[B]\rb=2\r"},
    {"leading blanks: quoted", "[A]\na=1\n", "A", "a", "  x", "[A]\na=\"  x\"\n"},
    {"trailing blank: quoted", "[A]\na=1\n", "A", "a", "x\t", "[A]\na=\"x\t\"\n"},
    {"quotes of its own: quoted again", "[A]\n", "A", "a", "'q'", "[A]\na=\"'q'\"\n"},
    {"blanks kept after '=' with a quoted value", "[A]\na = 1\n", "A", "a", " 2 ",
     "[A]\na = \" 2 \"\n"},
    {"a lone quote needs none", "[A]\n", "A", "a", "\"x", "[A]\na=\"x\n"},
};

TEST_F(ProfileTest, WriteChangesOnlyItsLine) {
    for (const WriteCase& c : WRITE_CASES) {
        SCOPED_TRACE(c.what);
        WriteText(path, c.before);
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, path.c_str()), TRUE);
        EXPECT_EQ(ReadText(path), c.after);
        EXPECT_EQ(GetString(c.section, c.key, path), c.value);
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"session.ini"});
    }
}

TEST_F(ProfileTest, WriteCreatesAMissingFileAsANewFileWould) {
    mode_t old = ::umask(027);
    EXPECT_EQ(WritePrivateProfileString("Window", "XPosition", "-4", path.c_str()), TRUE);
    ::umask(old);
    EXPECT_EQ(ReadText(path), "[Window]\nXPosition=-4\n");
    EXPECT_EQ(ModeOf(path), 0640u);

    EXPECT_EQ(WritePrivateProfileString("A", "a", "1", (dir / "nowhere/session.ini").c_str()),
              FALSE);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"session.ini"});
}

TEST_F(ProfileTest, WriteThatCannotBeReadBackIsRefused) {
    struct Refused {
        const char* section;
        const char* key;
        const char* value;
    };
    const Refused cases[] = {
        {nullptr, "a", "1"}, {"A", nullptr, "1"}, {"A", "a", nullptr}, {"A", "", "1"},
        {"A", "  ", "1"},    {"A", "a=b", "1"},   {"A", ";a", "1"},    {"A", "[a]", "1"},
        {"A]", "a", "1"},    {"A\nB", "a", "1"},  {"A", "a\n", "1"},   {"A", "a", "1\n[B]"},
        {"A", "a", "1\r"},
    };
    const std::string before = "[A]\na=0\n";
    WriteText(path, before);
    for (const Refused& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "null") + " / " +
                     (c.key ? c.key : "null") + " / " + (c.value ? c.value : "null"));
        EXPECT_EQ(WritePrivateProfileString(c.section, c.key, c.value, path.c_str()), FALSE);
        EXPECT_EQ(ReadText(path), before);
    }
    EXPECT_EQ(WritePrivateProfileString("A", "a", "1", nullptr), FALSE);
    EXPECT_EQ(WritePrivateProfileString("A", "a", "1", ""), FALSE);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"session.ini"});
}

// The rule is the mode bits, not access(): root may write anything, and tests run as root
// in CI.
TEST_F(ProfileTest, FileWithoutWriteBitsIsLeftAlone) {
    const std::string before = "[Month]\nCalls=5\n";
    for (mode_t mode : {0444, 0400, 0550, 0000}) {
        SCOPED_TRACE(::testing::Message() << "mode " << std::oct << mode);
        WriteText(path, before, mode);
        EXPECT_EQ(WritePrivateProfileString("Month", "Calls", "6", path.c_str()), FALSE);
        EXPECT_EQ(WritePrivateProfileString("Month", "Hours", "1", path.c_str()), FALSE);
        EXPECT_EQ(ModeOf(path), mode);
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(ReadText(path), before);
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"session.ini"});
    }
}

TEST_F(ProfileTest, WriteKeepsPermissionBits) {
    for (mode_t mode : {0600, 0640, 0664, 0604}) {
        SCOPED_TRACE(::testing::Message() << "mode " << std::oct << mode);
        WriteText(path, "[Month]\nCalls=5\n", mode);
        mode_t old = ::umask(077);   // the umask must not matter for an existing file
        EXPECT_EQ(WritePrivateProfileString("Month", "Calls", "6", path.c_str()), TRUE);
        ::umask(old);
        EXPECT_EQ(ModeOf(path), mode);
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        EXPECT_EQ(ReadText(path), "[Month]\nCalls=6\n");
    }
}

TEST_F(ProfileTest, FailedWriteLeavesTheOriginalAndNoTemporaryFile) {
    // A file size limit below the new text makes the write of the replacement fail part
    // way, as a full disk would.
    const std::string before = "[Month]\nCalls=5\n" + std::string(200, ';') + "\n";
    WriteText(path, before, 0640);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 64;
    auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    BOOL written = WritePrivateProfileString("Month", "Calls", "6", path.c_str());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(written, FALSE);
    EXPECT_STREQ(ProfileFailureReason(), std::strerror(EFBIG));   // said to the user
    EXPECT_EQ(ProfileFailureIsLock(), FALSE);
    EXPECT_EQ(ReadText(path), before);
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"session.ini"});
}

TEST_F(ProfileTest, WriteGoesThroughSymlinksToTheTarget) {
    // session.ini -> real/link.ini -> target.ini, the second link relative to its own
    // directory.
    fs::create_directory(dir / "real");
    WriteText(dir / "real/target.ini", "[Month]\nCalls=5\n", 0640);
    fs::create_symlink("target.ini", dir / "real/link.ini");
    fs::create_symlink("real/link.ini", path);

    EXPECT_EQ(GetString("Month", "Calls", path), "5");
    EXPECT_EQ(WritePrivateProfileString("Month", "Calls", "6", path.c_str()), TRUE);

    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), "real/link.ini");
    EXPECT_EQ(fs::read_symlink(dir / "real/link.ini"), "target.ini");
    EXPECT_EQ(ReadText(dir / "real/target.ini"), "[Month]\nCalls=6\n");
    EXPECT_EQ(ModeOf(dir / "real/target.ini"), 0640u);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"real", "session.ini"}));
    EXPECT_EQ(Entries(dir.path() / "real"), (std::vector<std::string>{"link.ini", "target.ini"}));
}

TEST_F(ProfileTest, WriteThroughADanglingSymlinkCreatesTheTarget) {
    fs::create_symlink("new.ini", path);
    EXPECT_EQ(WritePrivateProfileString("Month", "Calls", "1", path.c_str()), TRUE);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(ReadText(dir / "new.ini"), "[Month]\nCalls=1\n");
}

TEST_F(ProfileTest, WriteRefusesWhatIsNotARegularFile) {
    fs::create_directory(dir / "folder");
    fs::create_symlink("loop.ini", dir / "loop.ini");
    for (const std::string& file : {dir / "folder", dir / "loop.ini"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(WritePrivateProfileString("A", "a", "1", file.c_str()), FALSE);
    }
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"folder", "loop.ini"}));
}

TEST_F(ProfileTest, RewritingAValueKeepsItAsWritten) {
    // Before, each rewrite of a value with leading blanks kept the blanks found after '='
    // and added the value's own: one more blank every time.
    for (const char* value : {"  x", " a b ", "tab\t", "\"q\"", "''", "plain"}) {
        SCOPED_TRACE(std::string("value [") + value + "]");
        WriteText(path, "[Host]\nName=old\n");
        ASSERT_EQ(WritePrivateProfileString("Host", "Name", value, path.c_str()), TRUE);
        const std::string once = ReadText(path);
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(WritePrivateProfileString("Host", "Name", value, path.c_str()), TRUE);
        EXPECT_EQ(ReadText(path), once);
        EXPECT_EQ(GetString("Host", "Name", path), value);
    }
}

// Whether another program could take the file's write lock now.
bool LockIsFree(const std::string& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) ::close(fd);
    return free;
}

TEST_F(ProfileTest, Utf16FileIsNeverWrittenAndNeverKeptLocked) {
    // Before, the refused batch kept its write lock, so every read of the file after it
    // waited the whole lock limit for this program's own lock, and each refused rewrite
    // said the refusal again.
    for (bool bigEndian : {false, true}) {
        SCOPED_TRACE(bigEndian ? "big-endian" : "little-endian");
        const std::string file = path + (bigEndian ? ".be" : ".le");
        const std::string before =
            Utf16(bigEndian ? "\xFE\xFF" : "\xFF\xFE", "[Month]\r\nCalls=5\r\n", bigEndian);
        WriteText(file, before);

        ::testing::internal::CaptureStderr();
        EXPECT_EQ(WritePrivateProfileString("Month", "Calls", "6", file.c_str()), FALSE);
        EXPECT_TRUE(LockIsFree(file));
        {
            ProfileBatch batch(file.c_str());
            EXPECT_EQ(batch.Held(), FALSE);
            EXPECT_TRUE(LockIsFree(file));
            EXPECT_EQ(WritePrivateProfileString("Month", "Hours", "1", file.c_str()), FALSE);
            EXPECT_EQ(batch.Commit(), FALSE);
        }
        EXPECT_NE(std::string(ProfileFailureReason()).find("UTF-16"), std::string::npos);
        EXPECT_EQ(ProfileFailureIsLock(), FALSE);
        {
            ProfileBatch batch(file.c_str(), FALSE);
            EXPECT_EQ(batch.Held(), FALSE);
            EXPECT_TRUE(LockIsFree(file));
            EXPECT_EQ(batch.Commit(), FALSE);
        }
        std::string said = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(ReadText(file), before);
        // One line for the file, naming it and the reason, however often it is refused.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(file + " is UTF-16 text"), std::string::npos) << said;
        fs::remove(file);
    }
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{});
}

TEST_F(ProfileTest, FileHoldingNulBytesIsNeverWrittenAndReadsAsItsBytes) {
    // Before, UTF-16 without a byte order mark was taken for plain text: the close added
    // ASCII [Month], [Window] and [Total] after the file's last "\n\0", leaving a file of
    // two encodings. Reads stay as they were: UTF-16 with or without the mark reads every
    // key as its default, and the other lines of a text with a stray NUL read as written.
    const std::string utf16 = "UTF-16 text";
    const std::string notText = "not plain text (it holds NUL bytes)";
    std::string utf32;
    for (char c : std::string("[Month]\nCalls=5\n")) utf32 += std::string{c, '\0', '\0', '\0'};
    struct Case {
        const char* what;
        std::string text;
        const std::string& refusal;
        const char* calls;   // what a read of [Month] Calls gives
    };
    const Case cases[] = {
        {"UTF-16 LE with its mark", Utf16("\xFF\xFE", "[Month]\r\nCalls=5\r\n", false), utf16,
         DEFAULT},
        {"UTF-16 BE with its mark", Utf16("\xFE\xFF", "[Month]\r\nCalls=5\r\n", true), utf16,
         DEFAULT},
        {"UTF-16 LE without a mark", Utf16("", "[Month]\r\nCalls=5\r\n", false), utf16, DEFAULT},
        {"UTF-16 BE without a mark", Utf16("", "[Month]\nCalls=5\n", true), utf16, DEFAULT},
        {"UTF-16 LE without a mark, a letter beyond ASCII",
         Utf16("", "[Month]\nCalls=5\n", false) + std::string("\xE9\0\n\0", 4), utf16, DEFAULT},
        {"UTF-32 LE", utf32, notText, DEFAULT},
        {"text with NUL bytes in a comment",
         std::string("[Month]\nCalls=5\n; a") + std::string(2, '\0') + "b\n", notText, "5"},
        {"text with a single stray NUL",
         std::string("[Month]\nCalls=5\n; a") + std::string(1, '\0') + "b\n", notText, "5"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A file of its own: each is refused aloud once.
        const std::string path = dir / ("nul" + std::to_string(++row) + ".ini");
        WriteText(path, c.text);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(GetString("Month", "Calls", path), c.calls);
        EXPECT_EQ(WritePrivateProfileString("Month", "Calls", "6", path.c_str()), FALSE);
        EXPECT_EQ(std::string(ProfileFailureReason()),
                  "it is " + c.refusal + ", which this program cannot write");
        EXPECT_EQ(ProfileFailureIsLock(), FALSE);
        {
            ProfileBatch batch(path.c_str());
            EXPECT_EQ(batch.Held(), FALSE);
            EXPECT_EQ(WritePrivateProfileString("Window", "XPosition", "1", path.c_str()), FALSE);
            EXPECT_EQ(batch.Commit(), FALSE);
        }
        EXPECT_TRUE(LockIsFree(path));
        std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(ReadText(path), c.text);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path + " is " + c.refusal), std::string::npos) << said;
    }
}

// How long a call took, in seconds.
template <typename Call>
double SecondsOf(Call call) {
    auto start = std::chrono::steady_clock::now();
    call();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST_F(ProfileTest, ReadsTakeTheFileAsItStandsWhileAnotherProgramHoldsItsLock) {
    // Before, a read waited up to 5 s for a writer's lock, freezing the window that read
    // a key during a call once for each time the lock was taken. The bound here is far
    // above the 0.1 s a read may wait, and far below the old wait.
    struct Case {
        const char* what;
        int operation;      // the holder's
        const char* text;   // the file as it stands
        const char* calls;
    };
    const Case cases[] = {
        {"a writer's lock", LOCK_EX, "[Month]\nCalls=5\n", "5"},
        {"a writer's lock over an in-place rewrite not yet cut", LOCK_EX,
         "[Month]\nCalls=6\n;          \n", "6"},
        {"another reader's lock", LOCK_SH, "[Month]\nCalls=7\n", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(path, c.text);
        HeldLock holder(path, c.operation);
        // The second read finds the lock still held, as do the reads of a whole step.
        for (int read = 0; read < 2; ++read) {
            std::string calls;
            EXPECT_LT(SecondsOf([&] { calls = GetString("Month", "Calls", path); }), 1.0);
            EXPECT_EQ(calls, c.calls);
        }
        EXPECT_EQ(GetPrivateProfileInt("Month", "Calls", 0, path.c_str()),
                  static_cast<UINT>(std::atoi(c.calls)));
    }
}

TEST_F(ProfileTest, WritesStillWaitForTheLockAfterAReadHasGoneAhead) {
    // The reads' short wait must not cut the writers' own: a write waits for the holder
    // to let go and then lands, whatever the reads before it did.
    WriteText(path, "[Month]\nCalls=5\n");
    HeldLock holder(path, LOCK_EX);
    EXPECT_EQ(GetString("Month", "Calls", path), "5");   // went ahead without the lock
    std::atomic<bool> letGo{false};
    std::thread holding([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        letGo = true;
        holder.LetGo();
    });
    EXPECT_EQ(WritePrivateProfileString("Month", "Calls", "6", path.c_str()), TRUE);
    EXPECT_TRUE(letGo);   // not before
    holding.join();
    EXPECT_EQ(ReadText(path), "[Month]\nCalls=6\n");
}

TEST_F(ProfileTest, BatchReadsItsOwnWritesAndRewritesTheFileOnceAtTheCommit) {
    const std::string before = "[Window]\nXPosition=1\n[Total]\nCalls=9\n";
    WriteText(path, before, 0640);
    struct stat original {};
    ASSERT_EQ(::stat(path.c_str(), &original), 0);

    {
        ProfileBatch batch(path.c_str());
        ASSERT_EQ(batch.Held(), TRUE);
        EXPECT_EQ(WritePrivateProfileString("Window", "XPosition", "-4", path.c_str()), TRUE);
        EXPECT_EQ(GetString("Window", "XPosition", path), "-4");
        // Another name of the same file belongs to the batch too (and must not wait for the
        // batch's own lock).
        fs::create_symlink("session.ini", dir / "link.ini");
        EXPECT_EQ(GetString("Total", "Calls", dir / "link.ini"), "9");
        EXPECT_EQ(WritePrivateProfileString("Total", "Calls", "10", (dir / "link.ini").c_str()),
                  TRUE);
        EXPECT_EQ(GetString("Total", "Calls", path), "10");
        // A batch inside joins this one.
        {
            ProfileBatch inner(path.c_str());
            EXPECT_EQ(inner.Held(), TRUE);
            EXPECT_EQ(WritePrivateProfileString("Total", "Hours", "2", path.c_str()), TRUE);
            EXPECT_EQ(inner.Commit(), TRUE);
        }
        EXPECT_EQ(ReadText(path), before);   // nothing reaches the file before the commit
        struct stat during {};
        ASSERT_EQ(::stat(path.c_str(), &during), 0);
        EXPECT_EQ(during.st_ino, original.st_ino);
        EXPECT_EQ(batch.Commit(), TRUE);
        EXPECT_EQ(batch.Commit(), TRUE);   // asked again, the same
    }

    EXPECT_EQ(ReadText(path), "[Window]\nXPosition=-4\n[Total]\nCalls=10\nHours=2\n");
    EXPECT_EQ(ModeOf(path), 0640u);
    EXPECT_EQ(Entries(dir.path()), (std::vector<std::string>{"link.ini", "session.ini"}));

    // A batch that changes nothing leaves the file as it is.
    ASSERT_EQ(::stat(path.c_str(), &original), 0);
    {
        ProfileBatch batch(path.c_str());
        ASSERT_EQ(batch.Held(), TRUE);
        EXPECT_EQ(WritePrivateProfileString("Total", "Calls", "10", path.c_str()), TRUE);
        EXPECT_EQ(batch.Commit(), TRUE);
    }
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, original.st_ino);

    // A batch on a missing file creates it at the commit.
    const std::string fresh = dir / "fresh.ini";
    {
        ProfileBatch batch(fresh.c_str());
        ASSERT_EQ(batch.Held(), TRUE);
        EXPECT_EQ(WritePrivateProfileString("Month", "Last", "3", fresh.c_str()), TRUE);
        EXPECT_EQ(GetString("Month", "Last", fresh), "3");
        EXPECT_FALSE(fs::exists(fresh));
        EXPECT_EQ(batch.Commit(), TRUE);
    }
    EXPECT_EQ(ReadText(fresh), "[Month]\nLast=3\n");

    // One not committed ends with its scope: its writes land and its lock is let go.
    {
        ProfileBatch batch(path.c_str());
        EXPECT_EQ(WritePrivateProfileString("Total", "Calls", "11", path.c_str()), TRUE);
    }
    EXPECT_TRUE(LockIsFree(path));
    EXPECT_EQ(GetString("Total", "Calls", path), "11");
}

TEST_F(ProfileTest, EveryNameOfTheBatchFileBelongsToTheBatchAndNoOtherFileDoes) {
    // Before, reads, writes and a batch begun inside told the batch's file by three rules
    // of their own (the name as given, or also the inode), so one name of the file read
    // the batch's writes while another was refused its own batch, or waited for the
    // batch's own lock.
    struct Case {
        const char* what;
        const char* name;   // in the folder; "" for the batch's own name
        bool exists;        // the batch's file is there at its start
        bool belongs;
    };
    const Case cases[] = {
        {"the same name", "", true, true},
        {"a symlink", "link.ini", true, true},
        {"a hard link", "hard.ini", true, true},
        {"a path spelt otherwise", "sub/../session.ini", true, true},
        {"another file", "other.ini", true, false},
        {"the same name of a missing file", "", false, true},
        {"a symlink to a missing file", "link.ini", false, true},
        {"a path spelt otherwise to a missing file", "sub/../session.ini", false, true},
        {"another missing file", "other.ini", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
        fs::create_directory(dir / "sub");
        if (c.exists) WriteText(path, "[Total]\nCalls=9\n");
        fs::create_symlink("session.ini", dir / "link.ini");
        if (c.exists) {
            ASSERT_EQ(::link(path.c_str(), (dir / "hard.ini").c_str()), 0);
        }
        const std::string name = *c.name ? std::string(dir / c.name) : path;
        {
            ProfileBatch batch(path.c_str());
            ASSERT_EQ(batch.Held(), TRUE);
            ASSERT_EQ(WritePrivateProfileString("Total", "Calls", "10", path.c_str()), TRUE);
            EXPECT_EQ(GetString("Total", "Calls", name), c.belongs ? "10" : DEFAULT);
            EXPECT_EQ(WritePrivateProfileString("Total", "Hours", "2", name.c_str()), TRUE);
            EXPECT_EQ(GetString("Total", "Hours", path), c.belongs ? "2" : DEFAULT);
            ProfileBatch inner(name.c_str());
            EXPECT_EQ(inner.Held(), c.belongs ? TRUE : FALSE);
            EXPECT_EQ(inner.Commit(), c.belongs ? TRUE : FALSE);
            // Nothing reaches the file before the outer commit.
            EXPECT_EQ(fs::exists(path), c.exists);
            if (c.exists) {
                EXPECT_EQ(ReadText(path), "[Total]\nCalls=9\n");
            }
        }
        EXPECT_EQ(ReadText(path),
                  c.belongs ? "[Total]\nCalls=10\nHours=2\n" : "[Total]\nCalls=10\n");
        if (!c.belongs) {
            EXPECT_EQ(ReadText(name), "[Total]\nHours=2\n");
        }
    }
}

TEST_F(ProfileTest, NextWriteRemovesStaleTemporaryFilesOfItsOwnFileOnly) {
    WriteText(path, "[Month]\nCalls=5\n");
    const std::vector<std::string> stale = {".session.ini.AbC123", ".session.ini.000000"};
    for (const std::string& name : stale) WriteText(dir / name, "[Month]\nCalls=4\n");
    // Names of another form, or files that are not plain leftovers of this user's.
    std::vector<std::string> kept = {".session.ini.AbC12",  ".session.ini.AbC1234",
                                     ".session.ini.AbC-12", ".other.ini.AbC123",
                                     "session.ini.AbC123",  ".session.ini.linked"};
    for (const std::string& name : kept) WriteText(dir / name, "x");
    fs::create_directory(dir / ".session.ini.Folder");
    kept.push_back(".session.ini.Folder");
    ASSERT_EQ(::link((dir / ".session.ini.linked").c_str(), (dir / ".session.ini.Linked").c_str()),
              0);
    kept.push_back(".session.ini.Linked");   // two links: not a leftover
    WriteText(dir / ".session.ini.Nobody", "x");
    ASSERT_EQ(::chown((dir / ".session.ini.Nobody").c_str(), 65534, 65534), 0);
    kept.push_back(".session.ini.Nobody");   // another user's

    EXPECT_EQ(WritePrivateProfileString("Month", "Calls", "6", path.c_str()), TRUE);
    kept.push_back("session.ini");
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(Entries(dir.path()), kept);
    EXPECT_EQ(ReadText(path), "[Month]\nCalls=6\n");
}

// ---------------------------------------------------------------------------------------
// Writing as an ordinary user

TEST_F(ProfileTest, OrdinaryUserWritesAFileItMayWriteInAFolderItMayNot) {
    // Before, the replacement could not be made in these folders (or replaced the file
    // with the writer's own), so every write was lost or took the file from its owner.
    struct Case {
        const char* what;
        mode_t folderMode;
        mode_t fileMode;
        gid_t fileGroup;
        bool written;
    };
    const Case cases[] = {
        {"666 file in a 755 folder of root's", 0755, 0666, 0, true},
        {"666 file of root's in a sticky folder", 01777, 0666, 0, true},
        {"file of root's writable through the group, in an open folder", 0777, 0664, 65534, true},
        {"file of root's that the group may not write", 0777, 0644, 65534, false},
    };
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = dir.path() / "folder";
        fs::remove_all(folder);
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const std::string file = (folder / "session.ini").string();
        const std::string before = "[Window]\nXPosition=1\n[Total]\nCalls=9\n";
        WriteText(file, before, c.fileMode);
        ASSERT_EQ(::chown(file.c_str(), 0, c.fileGroup), 0);
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        const ino_t inode = st.st_ino;

        bool ok = AsNobody([&] {
            ProfileBatch batch(file.c_str());
            if (!batch.Held()) return false;
            WritePrivateProfileString("Window", "XPosition", "-4", file.c_str());
            WritePrivateProfileString("Total", "Calls", "10", file.c_str());
            return batch.Commit() == TRUE &&
                   WritePrivateProfileString("Total", "Hours", "  1", file.c_str()) == TRUE;
        });
        EXPECT_EQ(ok, c.written);
        EXPECT_EQ(ReadText(file), c.written
                                      ? "[Window]\nXPosition=-4\n[Total]\nCalls=10\nHours=\"  1\"\n"
                                      : before);
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u);
        EXPECT_EQ(st.st_gid, c.fileGroup);
        EXPECT_EQ(st.st_mode & 07777, c.fileMode);
        EXPECT_EQ(st.st_ino, inode);
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"session.ini"});
    }
}

TEST_F(ProfileTest, InPlaceRewriteWithNoRoomToGrowLeavesTheOldTextWhole) {
    // Before, a longer text that the disk (here a file-size limit) took only in part was
    // left cut off in the file: the old text's bytes overwritten, the new one's end lost.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const fs::path folder = dir.path() / "folder";
    fs::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);   // root's: nobody's writes go in place
    const std::string file = (folder / "session.ini").string();
    const std::string before = "[Window]\nXPosition=1\n[Total]\nCalls=9\n";
    WriteText(file, before, 0666);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    const ino_t inode = st.st_ino;

    bool ok = AsNobody([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        limit.rlim_cur = before.size();   // the file may not grow
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return false;
        return WritePrivateProfileString("Total", "Calls", "12345", file.c_str()) == FALSE &&
               std::string(ProfileFailureReason()) == std::strerror(EFBIG) &&
               ReadText(file) == before &&
               // A shorter text needs no room.
               WritePrivateProfileString("Window", "XPosition", "", file.c_str()) == TRUE;
    });
    EXPECT_TRUE(ok);
    EXPECT_EQ(ReadText(file), "[Window]\nXPosition=\n[Total]\nCalls=9\n");
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"session.ini"});
}

TEST(ProfilePaddingTest, PadsToTheLengthWithWhatAReaderSkips) {
    struct Case {
        const char* text;
        size_t length;
        const char* padding;
    };
    const Case cases[] = {
        {"[A]\nB=1\n", 1, "\n"}, {"[A]\nB=1\n", 2, ";\n"},  {"[A]\nB=1\n", 5, ";   \n"},
        {"[A]\nB=1", 1, "\n"},   // the last line ended first
        {"[A]\nB=1", 2, "\n\n"}, {"[A]\nB=1", 4, "\n; \n"}, {"[A]\rB=1\r", 3, "; \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << '"' << c.text << "\" + " << c.length);
        EXPECT_EQ(common::Padding(c.text, c.length), c.padding);
    }
}

// ---------------------------------------------------------------------------------------
// _lopen and _lclose

TEST_F(ProfileTest, OpenSucceedsOnlyForAReadableFile) {
    WriteText(path, "");
    HFILE h = _lopen(path.c_str(), OF_READ);
    ASSERT_GE(h, 0);
    // Programs that the dialer starts later must not inherit the descriptor.
    EXPECT_TRUE(::fcntl(h, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(_lclose(h), 0);
    EXPECT_EQ(_lclose(h), HFILE_ERROR);

    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);   // must not block
    for (const std::string& file :
         {dir / "absent.ini", dir / "folder", dir / "fifo", std::string()}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(_lopen(file.c_str(), OF_READ), HFILE_ERROR);
    }
}

}   // namespace
