// WinExec on real processes. The test binary doubles as the started program: run with
// --velmora-exec-probe OUT it writes what it was given (working directory, one inherited
// variable, its standard input, its signals and session, its words) to OUT, once the test
// has opened the gate OUT.gate.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/exec_words.h"
#include "platform/exec.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Words = std::vector<std::string>;

namespace {

constexpr const char* PROBE_FLAG = "--velmora-exec-probe";
constexpr const char* PROBE_VARIABLE = "VELMORA_EXEC_PROBE";
constexpr UINT SW_SHOWNORMAL = 1;

// Polls every 10 ms for at most 20 s and returns false when the time runs out. It looks only at
// existence, so a file with contents must appear under its final name already complete.
bool WaitForFile(const fs::path& path) {
    for (auto end = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < end;) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// The report is a row of fields, each ended by a NUL, in a fixed order that the test relies on by
// index and by whole-list comparison. A NUL can't occur inside an argument, so empty words and
// words with spaces come through intact.
int RunProbe(int argc, char** argv) {
    std::string out;
    out += fs::current_path().string() + '\0';
    const char* inherited = std::getenv(PROBE_VARIABLE);
    out += std::string(inherited ? inherited : "(unset)") + '\0';
    struct stat in {
    }, null{};
    // A character device is identified by its st_rdev, so equal numbers mean standard input is the
    // null device itself, whatever path it was opened by.
    bool stdinIsNull = fstat(STDIN_FILENO, &in) == 0 && stat("/dev/null", &null) == 0 &&
                       S_ISCHR(in.st_mode) && in.st_rdev == null.st_rdev;
    out += std::string(stdinIsNull ? "stdin=null" : "stdin=other") + '\0';
    sigset_t mask;
    // With a null set, sigprocmask changes nothing and only reads the current mask.
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    struct sigaction usr2 {};
    sigaction(SIGUSR2, nullptr, &usr2);
    // A blocked signal and an ignored one both survive exec, whereas a handler would be reset. The
    // test therefore blocks SIGUSR1 and ignores SIGUSR2, and either one still in force gives
    // "signals=inherited".
    bool clean = !sigismember(&mask, SIGUSR1) && usr2.sa_handler == SIG_DFL;
    out += std::string(clean ? "signals=default" : "signals=inherited") + '\0';
    out += std::to_string(getsid(0)) + '\0';
    // Index 1 is the probe flag and index 2 the report path, so the words under test begin at 3.
    for (int i = 3; i < argc; ++i) out += std::string(argv[i]) + '\0';
    // The test opens the gate only after WinExec has returned: a start that waited for
    // the program would find it still shut when the bound runs out.
    std::string gate = std::string(argv[2]) + ".gate";
    bool opened = WaitForFile(gate);
    out += std::string(opened ? "gate=opened" : "gate=shut") + '\0';
    std::string part = std::string(argv[2]) + ".part";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the rename below.
    std::ofstream(part, std::ios::binary) << out;
    std::rename(part.c_str(), argv[2]);   // the test never sees half a report
    return 0;
}

// No child of ours is left, running or dead: the started program belongs to init.
bool NoChildLeft() {
    // waitpid gives 0 for a child still running and a pid for a dead one; only -1 with ECHILD
    // means there is none.
    errno = 0;
    return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Holds only for paths without a single quote, since one would end the quoting early.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

class ExecTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The spaces in the name make every path below it need quoting. mkdtemp replaces the X
        // characters in place, so the string must be writable.
        std::string pattern = (fs::temp_directory_path() / "velmora exec XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
};

TEST(ExecWords, SplitLikeAShellWithoutExpanding) {
    struct Case {
        const char* line;
        // nullopt stands for a line with an unclosed quote, as distinct from the empty list that a
        // blank line gives.
        std::optional<Words> words;
    };
    const Case cases[] = {
        {"", Words{}},
        {" \t\n ", Words{}},
        {"pppd", Words{"pppd"}},
        {"  pppd  call\tisp\n", Words{"pppd", "call", "isp"}},
        {"'a b' c", Words{"a b", "c"}},
        {"\"a b\"", Words{"a b"}},
        {R"('a\b "c"')", Words{R"(a\b "c")"}},
        {R"("q\"q" "b\\s" "d\$" "t\`")", Words{"q\"q", "b\\s", "d$", "t`"}},
        {R"("a\b\n")", Words{R"(a\b\n)"}},
        {R"(a\ b a\b \'x\')", Words{"a b", "ab", "'x'"}},
        {"a\\", Words{"a\\"}},
        {"a \\\n b", Words{"a", "b"}},
        {"\"a\\\nb\"", Words{"ab"}},
        {"''", Words{""}},
        {"a '' \"\" b", Words{"a", "", "", "b"}},
        {"x'y'\"z\"w", Words{"xyzw"}},
        {"'it''s' \"don't\"", Words{"its", "don't"}},
        {"$HOME \"$HOME\" ~ ~/x *.log ?", Words{"$HOME", "$HOME", "~", "~/x", "*.log", "?"}},
        {"a;b | c > d & #e $(f) `g`", Words{"a;b", "|", "c", ">", "d", "&", "#e", "$(f)", "`g`"}},
        {"'open", std::nullopt},
        {"\"open", std::nullopt},
        {R"(a "b\")", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(common::SplitCommandWords(c.line), c.words);
    }
}

TEST_F(ExecTest, StartsAProgramFromPathAndLeavesNoZombie) {
    fs::path target = dir / "made by touch";
    // The file name holds spaces, so the wait below succeeds only if the quoted path reached touch
    // as one word.
    EXPECT_EQ(WinExec(("touch " + Quoted(target)).c_str(), SW_SHOWNORMAL), 33u);
    EXPECT_TRUE(WaitForFile(target));
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(ExecTest, ProgramGetsItsWordsUnexpandedAndTheDialersSurroundings) {
    fs::path report = dir / "report";
    // The link resolves to the executable of whichever process reads it, so the real path is taken
    // here.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    fs::path before = fs::current_path();
    fs::current_path(dir);
    setenv(PROBE_VARIABLE, "inherited", 1);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    signal(SIGUSR2, SIG_IGN);

    int terminal[2];
    ASSERT_EQ(pipe(terminal), 0);
    int savedStdin = dup(STDIN_FILENO);
    dup2(terminal[0], STDIN_FILENO);   // stands for the terminal the dialer runs in

    std::string line = Quoted(self) + " " + PROBE_FLAG + " " + Quoted(report) +
                       " '' \"$HOME\" ~ * 'two words' a\\ b";
    UINT result = WinExec(line.c_str(), SW_SHOWNORMAL);
    std::ofstream(report.string() + ".gate").put('\n');

    // Standard input, signals, variable and directory are process-wide, so they are put back
    // before the checks below, where a failed ASSERT would leave the function early.
    dup2(savedStdin, STDIN_FILENO);
    close(savedStdin);
    close(terminal[0]);
    close(terminal[1]);

    signal(SIGUSR2, SIG_DFL);
    sigprocmask(SIG_UNBLOCK, &usr1, nullptr);
    unsetenv(PROBE_VARIABLE);
    fs::current_path(before);

    EXPECT_EQ(result, 33u);
    ASSERT_TRUE(WaitForFile(report));
    std::ifstream in(report, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Words fields;
    // Each NUL closes one field, so "a\0\0b\0" gives "a", "" and "b"; anything after the last NUL
    // would be dropped.
    for (size_t start = 0, end; (end = text.find('\0', start)) != std::string::npos;
         start = end + 1)
        fields.push_back(text.substr(start, end - start));
    ASSERT_GT(fields.size(), 4u);
    EXPECT_NE(fields[4], std::to_string(getsid(0)));   // a session of its own
    // The session id differs from run to run, so it is taken out once checked, and the rest can be
    // compared with a fixed list.
    fields.erase(fields.begin() + 4);
    // The probe's working directory comes back with symbolic links resolved, so the expected path
    // is made canonical too.
    Words expected{fs::canonical(dir).string(),
                   "inherited",
                   "stdin=null",
                   "signals=default",
                   "",
                   "$HOME",
                   "~",
                   "*",
                   "two words",
                   "a b",
                   "gate=opened"};
    EXPECT_EQ(fields, expected);
    EXPECT_TRUE(NoChildLeft());
}

TEST_F(ExecTest, LinesThatStartNothing) {
    struct Case {
        const char* line;
        UINT result;
    };
    // A program that can't be found gives 2, whether looked up by bare name or by path; a line
    // with no words or an unclosed quote gives 0.
    const Case cases[] = {
        {"velmora-no-such-program --option", 2},
        {"./velmora-no-such-program", 2},
        {"", 0},
        {"   ", 0},
        {"'unterminated", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(WinExec(c.line, SW_SHOWNORMAL), c.result);
        EXPECT_TRUE(NoChildLeft());
    }
    EXPECT_EQ(WinExec(nullptr, SW_SHOWNORMAL), 0u);
}

// The watch of a started program, with an event loop to follow it as the dialer's window
// has: a program that fails at once is told with the number of its call and how it
// ended, one that ends well or still runs when the watch is over is not, and WinExec
// never waits for the watch.
struct Told {
    int16_t call = 0;
    std::string how;
};
std::vector<Told>& TellsSoFar() {
    static std::vector<Told> told;
    return told;
}
void KeepTold(int16_t call, const char* how) { TellsSoFar().push_back(Told{call, how}); }

TEST_F(ExecTest, ProgramThatFailsAtOnceIsToldByItsCallAndHowItEnded) {
    int argc = 1;
    char name[] = "exec_test";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    struct Case {
        const char* line;
        const char* how;   // "" for nothing told
    };
    const Case cases[] = {
        {"sh -c 'exit 3'", "exited with status 3"},
        {"true", ""},
        {"sh -c 'kill -KILL $$'", "was ended by signal 9 (SIGKILL)"},
        {"sh -c 'echo cannot open display >&2; exit 1'", "exited with status 1"},
        {"velmora-no-such-program", ""},   // not started: said by its result alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TellsSoFar().clear();
        WatchStartedPrograms(KeepTold);
        const auto start = std::chrono::steady_clock::now();
        WinExec("true", SW_SHOWNORMAL);   // call 1: ends well
        WinExec(c.line, SW_SHOWNORMAL);   // call 2
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "WinExec waited";
        // The watchers end once their programs have: then nothing more can come.
        for (auto end = start + 20s; !NoChildLeft() && std::chrono::steady_clock::now() < end;)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::processEvents();
        EXPECT_TRUE(NoChildLeft());
        if (c.how[0] == '\0') {
            EXPECT_TRUE(TellsSoFar().empty());
        } else {
            ASSERT_EQ(TellsSoFar().size(), 1u);
            EXPECT_EQ(TellsSoFar()[0].call, 2);
            EXPECT_EQ(TellsSoFar()[0].how, c.how);
        }
    }
    WatchStartedPrograms(nullptr);
}

}   // namespace

int main(int argc, char** argv) {
    // This comes before InitGoogleTest, which removes arguments it recognises. At least three
    // arguments are required because the probe reads argv[2].
    if (argc >= 3 && std::strcmp(argv[1], PROBE_FLAG) == 0) return RunProbe(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
