// A writer killed at any moment leaves the session file whole.
//
// A child process rewrites keys of a session file in a loop, with values of changing
// lengths so that the file grows and shrinks; the parent kills it with SIGKILL at a
// random moment and then checks the file line by line. A second child makes the status
// window's close over and over (the position and the statistics in one batch); a kill
// must leave every group of keys as one close wrote it. A killed writer may leave a
// temporary file behind, named ".session.ini.XXXXXX" (six random characters); the next
// write removes it. In a folder that takes no new file the close rewrites the file in
// place; a kill there must leave all old or all new values too (before, one kill in a few
// hundred fell between the write of a shorter text and the cut, and left the old file's
// last bytes behind the new text).

#include "platform/profile.h"
#include "tests/common/case_name.h"
#include "tests/common/files.h"
#include "tests/unit/close_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// "{}" marks the values that the writer changes; every other line must stay as it is.
const char* const TEMPLATE =
    "; session file under test\n"
    "[Comm]\n"
    "Port=COM1:\n"
    "Speed=19200\n"
    "\n"
    "[Window]\n"
    "XPosition={}\n"
    "YPosition=0\n"
    "\n"
    "[Month]\n"
    "Last=1\n"
    "Calls={}\n"
    "[Total]\n"
    "Calls=0\n"
    "Hours={}\n";

struct WrittenKey {
    const char* section;
    const char* key;
};
const WrittenKey WRITTEN[] = {{"Window", "XPosition"}, {"Month", "Calls"}, {"Total", "Hours"}};

const std::vector<std::string> VALUES = {
    "0", "-4", "", "12345", "-32768", "7", "a value long enough to move every later line about",
};

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
        lines.push_back(text.substr(start, lf - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Every line of the template in its place, each marked value one of those written.
::testing::AssertionResult IsWhole(const std::string& text) {
    std::vector<std::string> expected = SplitLines(TEMPLATE);
    std::vector<std::string> actual = SplitLines(text);
    if (text.empty() || text.back() != '\n' || actual.size() != expected.size())
        return ::testing::AssertionFailure() << "file is:\n" << text;
    for (size_t i = 0; i < expected.size(); ++i) {
        size_t mark = expected[i].find("{}");
        bool same = mark == std::string::npos
                        ? actual[i] == expected[i]
                        : actual[i].compare(0, mark, expected[i], 0, mark) == 0 &&
                              std::find(VALUES.begin(), VALUES.end(), actual[i].substr(mark)) !=
                                  VALUES.end();
        if (!same)
            return ::testing::AssertionFailure()
                   << "line " << i + 1 << " is \"" << actual[i] << "\"; file is:\n"
                   << text;
    }
    return ::testing::AssertionSuccess();
}

[[noreturn]] void writeForever(const std::string& path, std::atomic<unsigned>* done) {
    // Bounded, so that a writer whose parent has gone does not run on.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (unsigned i = 0; std::chrono::steady_clock::now() < until; ++i) {
        const WrittenKey& k = WRITTEN[i % std::size(WRITTEN)];
        const std::string& value = VALUES[(i / std::size(WRITTEN) + i) % VALUES.size()];
        if (!WritePrivateProfileString(k.section, k.key, value.c_str(), path.c_str())) ::_exit(3);
        done->fetch_add(1);
    }
    ::_exit(0);
}

[[noreturn]] void closeForever(const std::string& path, std::atomic<unsigned>* done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (!close_writes::Close(path.c_str())) ::_exit(3);
        done->fetch_add(1);
    }
    ::_exit(0);
}

// Runs work in a forked child as the in-place writer (nobody when the test runs as root);
// true when it returned true.
bool AsNobodyOrSelf(const std::function<bool()>& work) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(close_writes::BecomeInPlaceWriter() && work() ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

struct ScratchDir {
    fs::path path;
    ~ScratchDir() {
        std::error_code ec;
        if (!path.empty()) fs::remove_all(path, ec);
    }
};

// A session file in a fresh folder, and a count of completed writes shared with the
// writers, to show that the kills met a working writer.
class ProfileCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-crash-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch.path = pattern;
        path = (scratch.path / "session.ini").string();
        void* shared = ::mmap(nullptr, sizeof(std::atomic<unsigned>), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(shared, MAP_FAILED);
        done = new (shared) std::atomic<unsigned>(0);
    }
    void TearDown() override { ::munmap(done, sizeof(std::atomic<unsigned>)); }

    // Starts writer in a child process and kills it after a random pause.
    void KillAtRandom(const std::function<void()>& writer) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
            writer();
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]);

        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself, status " << status;
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        ASSERT_TRUE(S_ISREG(st.st_mode));
    }

    // What the folder holds besides the session file.
    std::vector<std::string> Others() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(scratch.path))
            if (entry.path().filename() != "session.ini")
                names.push_back(entry.path().filename().string());
        return names;
    }

    ScratchDir scratch;
    std::string path;
    std::atomic<unsigned>* done = nullptr;
    const unsigned seed = std::random_device{}();
    std::mt19937 random{seed};
    std::uniform_int_distribution<int> delayMicroseconds{0, 3000};
};

TEST_F(ProfileCrashTest, KilledWriterLeavesTheFileWhole) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    {
        std::string initial = TEMPLATE;
        for (size_t at; (at = initial.find("{}")) != std::string::npos;)
            initial.replace(at, 2, "0");
        std::ofstream(path, std::ios::binary) << initial;
    }
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        ASSERT_NO_FATAL_FAILURE(KillAtRandom([this] { writeForever(path, done); }));
        ASSERT_TRUE(IsWhole(ReadText(path)));
        for (const std::string& name : Others())
            ASSERT_TRUE(name.size() == 19 && name.rfind(".session.ini.", 0) == 0)
                << "unexpected file " << name;
        // The next write removes what the killed one left.
        ASSERT_TRUE(WritePrivateProfileString("Comm", "Speed", "19200", path.c_str()));
        ASSERT_EQ(Others(), std::vector<std::string>{});
    }
    EXPECT_GT(done->load(), 0u);
}

class KilledClose : public ProfileCrashTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KilledClose, LeavesEveryGroupAllOldOrAllNew) {
    const bool inPlace = GetParam();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::ofstream(path, std::ios::binary) << close_writes::INITIAL;
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    if (inPlace) {
        ASSERT_TRUE(close_writes::InPlaceFolder(scratch.path.string(), path));
    }
    // A close as the writer of the chosen path makes it.
    auto closeOnce = [&] {
        if (!inPlace) return close_writes::Close(path.c_str());
        return AsNobodyOrSelf([&] { return close_writes::Close(path.c_str()); });
    };
    for (int round = 0; round < (inPlace ? 600 : 300); ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        ASSERT_NO_FATAL_FAILURE(KillAtRandom([&] {
            if (inPlace && !close_writes::BecomeInPlaceWriter()) ::_exit(2);
            closeForever(path, done);
        }));
        std::string text = ReadText(path);
        close_writes::Outcome outcome = close_writes::Check(text);
        ASSERT_FALSE(outcome.damaged) << text;
        ASSERT_EQ(outcome.halfGroups, 0) << text;
        ASSERT_FALSE(outcome.mixed) << text;
        if (outcome.padded) std::ofstream(path, std::ios::binary) << close_writes::INITIAL;
        ASSERT_TRUE(closeOnce());
        ASSERT_EQ(Others(), std::vector<std::string>{});
    }
    EXPECT_GT(done->load(), 0u);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    if (inPlace) {
        EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced, not rewritten";
    }
    ::chmod(scratch.path.c_str(), 0700);
}

INSTANTIATE_TEST_SUITE_P(Paths, KilledClose, ::testing::Values(false, true),
                         BoolCaseNames("in place", "replaced"));

}   // namespace
