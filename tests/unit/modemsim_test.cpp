// The modem simulator: the engine in virtual time, its INI file, and the tool itself on
// a pseudo-terminal.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/child_process.h"
#include "tools/modemsim/hayes.h"

namespace fs = std::filesystem;
using modemsim::Config;
using modemsim::Engine;
using modemsim::Mode;
using modemsim::NEVER;

namespace {

const std::string CODE_OK = "\r\nOK\r\n";
const std::string CODE_ERROR = "\r\nERROR\r\n";
const std::string CODE_CONNECT = "\r\nCONNECT 33600\r\n";
const std::string BANNER = "Test BBS\r\n";

// The call the engine tests share: three host steps and one number for each kind of dial result.
// Echo is off, so the expected texts hold just what the engine says itself. No delay is set here,
// and Connected() relies on that: it dials at time 0 and wants the connect text at time 0.
Config TestConfig() {
    Config c;
    c.echo = false;
    // A result of NONE means the dial ends without a word: 5550004 brings the engine back to
    // command mode with no output. A number missing from this list, such as 999, gets
    // defaultResult.
    c.numbers = {{"5551234", "CONNECT 33600"},
                 {"5550000", "BUSY"},
                 {"5550001", "NO CARRIER"},
                 {"5550002", "NO DIAL TONE"},
                 {"5550004", "NONE"}};
    c.defaultResult = "ERROR";
    c.banner = BANNER;
    // The empty expect of the last step takes whatever line comes, which is why "vt100" is
    // answered with the welcome text in the host test.
    c.steps = {{"login: ", "guest"}, {"Password: ", "secret"}, {"Terminal? ", ""}};
    c.refusal = "Login incorrect\r\n";
    c.welcome = "Welcome\r\n";
    return c;
}

// An engine with a call standing since time 0 and the connect texts taken.
Engine Connected(Config c) {
    // The engine gets the config by move, so a caller that needs its Config afterwards passes a
    // copy, as the by-value parameter allows.
    Engine e(std::move(c));
    e.Receive(0, "ATDT5551234\r");
    // EXPECT and not ASSERT, because the fatal form returns without a value and so does not
    // compile in a function that returns an Engine. A failed connect is reported here and the
    // calling test runs on.
    EXPECT_EQ(e.TakeOutput(0), CODE_CONNECT + BANNER + "login: ");
    EXPECT_EQ(e.GetMode(), Mode::Online);
    return e;
}

// One write to the engine and the exact output to be ready at that same virtual time; an empty
// output means that the engine must stay silent.
struct Exchange {
    std::string input;
    std::string output;
};

// The exchanges of a case run in order on one engine, so a setting made by one line is still in
// force for the next. The echo flag goes into the config, which makes it both the starting state
// and the state that ATZ brings back.
struct CommandCase {
    const char* name;
    bool echo;
    std::vector<Exchange> exchanges;
};

TEST(ModemEngine, CommandLinesAndTheirAnswers) {
    // 302 characters before the CR, to be answered by a single ERROR and not by a cut-off command
    // or by silence.
    const std::string longLine = "AT" + std::string(300, 'L') + "\r";
    // Echo follows the setting in force while the characters arrive: ATE0 is itself still echoed,
    // ATE1 is not. In "backspace", ATJ alone would be an ERROR, so the OK shows that the J was
    // taken back. In the case of a line with an error, the AT after ATE1J comes back without echo,
    // so the E1 before the bad J had no effect.
    const std::vector<CommandCase> cases = {
        {"plain AT", false, {{"AT\r", CODE_OK}}},
        {"echo on", true, {{"AT\r", "AT\r" + CODE_OK}}},
        {"lower case, LF neither used nor echoed", true, {{"at\r\n", "at\r" + CODE_OK}}},
        {"line split over writes", false, {{"A", ""}, {"T", ""}, {"\r", CODE_OK}}},
        {"backspace", false, {{"ATJ\bZ\r", CODE_OK}}},
        {"E0 and E1",
         true,
         {{"ATE0\r", "ATE0\r" + CODE_OK},
          {"AT\r", CODE_OK},
          {"ATE1\r", CODE_OK},
          {"AT\r", "AT\r" + CODE_OK}}},
        {"Z brings the configured echo back (on)",
         true,
         {{"ATE0\r", "ATE0\r" + CODE_OK}, {"ATZ\r", CODE_OK}, {"AT\r", "AT\r" + CODE_OK}}},
        {"Z brings the configured echo back (off)",
         false,
         {{"ATE1\r", CODE_OK}, {"ATZ\r", "ATZ\r" + CODE_OK}, {"AT\r", CODE_OK}}},
        {"a line of settings",
         false,
         {{"AT&F E0 V1 X4 L0 M1 &C1 &D2 S0=0 S7=60 Q0 H0\r", CODE_OK}}},
        {"unknown or out of range",
         false,
         {{"ATJ\r", CODE_ERROR},
          {"AT&Z\r", CODE_ERROR},
          {"ATE2\r", CODE_ERROR},
          {"ATX5\r", CODE_ERROR},
          {"ATS0\r", CODE_ERROR},
          {"ATS256=1\r", CODE_ERROR},
          {"ATH1\r", CODE_ERROR},
          {"ATO\r", CODE_ERROR},
          {longLine, CODE_ERROR}}},
        {"a line with an error changes nothing",
         false,
         {{"ATE1J\r", CODE_ERROR}, {"AT\r", CODE_OK}}},
        {"lines without AT get no answer", false, {{"  \r\n", ""}, {"hello\r", ""}, {"\r", ""}}},
        {"blanks are echoed but not answered", true, {{"  \r\n", "  \r"}}},
        {"noise before AT", false, {{"+++ATH\r\n", CODE_OK}}},
        {"numeric results", false, {{"ATV0\r", "0\r"}, {"ATJ\r", "4\r"}, {"ATV1\r", CODE_OK}}},
        {"quiet", false, {{"ATQ1\r", ""}, {"ATJ\r", ""}, {"ATQ0\r", CODE_OK}}},
        {"identity",
         false,
         {{"ATI\r", "\r\nVelmora modemsim\r\n" + CODE_OK},
          {"ATI3\r", "\r\nVelmora modemsim\r\n" + CODE_OK},
          {"ATI10\r", CODE_ERROR}}},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        Config config = TestConfig();
        config.echo = c.echo;
        // A new engine for each case, so that no echo, quiet or numeric setting leaks into the
        // next one.
        Engine e(config);
        int64_t t = 0;
        for (const Exchange& x : c.exchanges) {
            SCOPED_TRACE(x.input);
            e.Receive(t, x.input);
            EXPECT_EQ(e.TakeOutput(t), x.output);
            // Virtual time just has to move forward; nothing here waits for a real clock.
            t += 10;
        }
        EXPECT_EQ(e.GetMode(), Mode::Command);
        // No output or timer may be left over, or a caller that sleeps until NextEventMs() would
        // wake for nothing.
        EXPECT_EQ(e.NextEventMs(), NEVER);
    }
}

TEST(ModemEngine, DialResultsPerNumber) {
    // The mode is the one expected once the result is out; until then the engine must be in
    // Mode::Dialing whatever the number.
    struct Case {
        const char* command;
        std::string result;
        Mode mode;
    };
    // Blanks and the dash do not count as part of the number, and a dial may follow other commands
    // on its line, as in ATE0DT. The first case ends in CR LF: the LF arrives when dialling has
    // begun and must not abort it, although a key does so in the next test.
    const std::vector<Case> cases = {
        {"ATDT5551234\r\n", CODE_CONNECT + BANNER + "login: ", Mode::Online},
        {"ATDT 555-1234\r", CODE_CONNECT + BANNER + "login: ", Mode::Online},
        {"ATE0DT5551234\r", CODE_CONNECT + BANNER + "login: ", Mode::Online},
        {"ATDP5550000\r", "\r\nBUSY\r\n", Mode::Command},
        {"ATD5550001\r", "\r\nNO CARRIER\r\n", Mode::Command},
        {"atdt5550002\r", "\r\nNO DIAL TONE\r\n", Mode::Command},
        {"ATDT5550004\r", "", Mode::Command},
        {"ATDT999\r", CODE_ERROR, Mode::Command},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Config config = TestConfig();
        // With the command sent at 100, the result is due at 2100: nothing may come at 2099, and
        // the whole text, banner and first prompt included, comes at 2100.
        config.connectDelayMs = 2000;
        Engine e(config);
        e.Receive(100, c.command);
        EXPECT_TRUE(e.OffHook());
        EXPECT_EQ(e.GetMode(), Mode::Dialing);
        EXPECT_EQ(e.NextEventMs(), 2100);
        EXPECT_EQ(e.TakeOutput(2099), "");
        EXPECT_EQ(e.TakeOutput(2100), c.result);
        EXPECT_EQ(e.GetMode(), c.mode);
        // The line is held while dialling whatever the outcome, and afterwards just by a call that
        // connected.
        EXPECT_EQ(e.OffHook(), c.mode == Mode::Online);
        // After a failed dial the engine must take commands again, which for the silent NONE is
        // the one visible sign that the dial is over. Online, the same AT would be a line typed to
        // the host.
        if (c.mode == Mode::Command) {
            e.Receive(3000, "AT\r");
            EXPECT_EQ(e.TakeOutput(3000), CODE_OK);
        }
    }
}

TEST(ModemEngine, AKeyWhileDiallingAbortsTheDial) {
    Config config = TestConfig();
    config.connectDelayMs = 2000;
    Engine e(config);
    e.Receive(0, "ATDT5551234\r\n");
    // The dial would have connected at 2000. The blanks at 500 end it with one NO CARRIER, and the
    // CR LF behind them draws no further answer.
    e.Receive(500, "  \r\n");
    EXPECT_EQ(e.TakeOutput(500), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(e.GetMode(), Mode::Command);
    EXPECT_FALSE(e.OffHook());
    // The connect that was due at 2000 has to be dropped together with the dial; otherwise the
    // engine would go online after having reported NO CARRIER.
    EXPECT_EQ(e.NextEventMs(), NEVER);
}

TEST(ModemEngine, DelayedOutputComesInPiecesInOrder) {
    Config config = TestConfig();
    config.echo = true;
    config.answerDelayMs = 300;
    config.pieceSize = 4;
    config.pieceGapMs = 100;
    Engine e(config);
    // What is sent at a time, what must be ready at that time, and when the next piece is due
    // after the ready part was taken.
    struct Step {
        int64_t at;
        std::string input;
        std::string output;
        int64_t next;
    };
    // The echo of AT leaves at once; the six bytes of the answer wait until 1000 + 300. The A
    // typed at 1100 queues behind them, so seven bytes are waiting: four go at 1300 and the other
    // three, the A among them, 100 ms later at 1400. Then nothing is due.
    const std::vector<Step> steps = {
        {1000, "AT\r", "AT\r", 1300}, {1100, "A", "", 1300},   // echo waits behind the answer
        {1299, "", "", 1300},         {1300, "", "\r\nOK", 1400},
        {1399, "", "", 1400},         {1400, "", "\r\nA", NEVER},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.at);
        // The steps without input still call Receive() with no bytes, which must neither move the
        // due times nor add output.
        e.Receive(s.at, s.input);
        EXPECT_EQ(e.TakeOutput(s.at), s.output);
        EXPECT_EQ(e.NextEventMs(), s.next);
    }

    // A reader that comes late gets everything whose time has passed in one go: the pieces due at
    // 300 and 400 are joined at 5000, with no new gap counted from the time of reading.
    Engine late(config);
    late.Receive(0, "AT\r");
    EXPECT_EQ(late.TakeOutput(5000), "AT\r" + CODE_OK);
}

TEST(ModemEngine, HostStepsWithRefusalAndRetry) {
    // The step is the index of the prompt that waits for an answer, so 3 means that the three
    // steps are done. The line is what the host has received of an unfinished line.
    struct Step {
        std::string input;
        std::string output;
        size_t step;
        std::string line;
    };
    // A wrong answer at step 1 leads back to step 0, not to a repeat of the same prompt, and the
    // banner is not sent again. "gu" and "est" show that a line is collected over several writes.
    // CR, LF and CR LF each end a line, and after the last step further lines are taken without an
    // answer.
    const std::vector<Step> steps = {
        {"guest\r\n", "Password: ", 1, ""},
        {"wrong\r\n", "Login incorrect\r\nlogin: ", 0, ""},
        {"gu", "", 0, "gu"},
        {"est\r", "Password: ", 1, ""},
        {"\n", "", 1, ""},   // the LF of a CR LF split over two writes is no empty line
        {"secret\n", "Terminal? ", 2, ""},
        {"vt100\r\n", "Welcome\r\n", 3, ""},
        {"more\r\n", "", 3, ""},
    };
    Engine e = Connected(TestConfig());
    int64_t t = 2000;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.input);
        e.Receive(t, s.input);
        EXPECT_EQ(e.TakeOutput(t), s.output);
        EXPECT_EQ(e.HostStep(), s.step);
        EXPECT_EQ(e.HostLine(), s.line);
        t += 100;
    }
    EXPECT_EQ(e.GetMode(), Mode::Online);
}

TEST(ModemEngine, EscapeGuardTimesAndWhatStaysData) {
    struct Input {
        int64_t at;
        std::string bytes;
    };
    // A host line that still holds the plus signs shows that they were passed on as data; an empty
    // one after an escape shows that the host never kept them.
    struct Case {
        const char* name;
        bool withoutGuard;
        std::vector<Input> inputs;
        std::string output;
        Mode mode;
        bool offHook;
        size_t hostStep;
        std::string hostLine;
    };
    const std::string refused = "Login incorrect\r\nlogin: ";
    // The guard time in these cases is 1000 ms. An x at 2000 and +++ at 2500 leave 500 ms of
    // silence, too little, so the text stays data. Plus signs at 2000 and 3200 are 1200 ms apart,
    // too far to belong together. An escape keeps the line off hook and the host at its step, so
    // ATO can resume there; ATH and ATZ end the call and put the host back to step 0.
    const std::vector<Case> cases = {
        {"guarded escape", false, {{2000, "+++"}}, CODE_OK, Mode::Command, true, 0, ""},
        {"plus signs one by one",
         false,
         {{2000, "+"}, {2200, "+"}, {2400, "+"}},
         CODE_OK,
         Mode::Command,
         true,
         0,
         ""},
        {"no silence before",
         false,
         {{2000, "x"}, {2500, "+++"}},
         "",
         Mode::Online,
         true,
         0,
         "x+++"},
        {"no silence after",
         false,
         {{2000, "+++"}, {2500, "x"}},
         "",
         Mode::Online,
         true,
         0,
         "+++x"},
        {"four plus signs", false, {{2000, "++++"}}, "", Mode::Online, true, 0, "++++"},
        {"plus signs too far apart",
         false,
         {{2000, "+"}, {3200, "+"}, {3400, "+"}, {5000, "y"}},
         "",
         Mode::Online,
         true,
         0,
         "+++y"},
        {"plus signs inside a line", false, {{2000, "a+++b"}}, "", Mode::Online, true, 0, "a+++b"},
        {"+++ATH without pauses is data",
         false,
         {{2000, "+++ATH\r\n"}},
         refused,
         Mode::Online,
         true,
         0,
         ""},
        {"+++ATH without pauses hangs up when allowed",
         true,
         {{2000, "+++ATH\r\n"}},
         CODE_OK,
         Mode::Command,
         false,
         0,
         ""},
        {"+++ATH right after data, when allowed",
         true,
         {{2000, "x"}, {2010, "+++ATH\r"}},
         CODE_OK,
         Mode::Command,
         false,
         0,
         ""},
        {"guarded escape, when +++AT is allowed too",
         true,
         {{2000, "+++"}},
         CODE_OK,
         Mode::Command,
         true,
         0,
         ""},
        {"+++A and no T is data", true, {{2000, "+++Ax"}}, "", Mode::Online, true, 0, "+++Ax"},
        {"the dialer's hang-up and close",
         false,
         {{2000, "+++"}, {5500, "ATH\r\n"}, {5600, "+++ATH\r\n"}},
         CODE_OK + CODE_OK + CODE_OK,
         Mode::Command,
         false,
         0,
         ""},
        {"hang up after a step starts the host over",
         false,
         {{2000, "guest\r\n"}, {4000, "+++"}, {6000, "ATH\r"}},
         "Password: " + CODE_OK + CODE_OK,
         Mode::Command,
         false,
         0,
         ""},
        {"ATO goes back to the same host",
         false,
         {{2000, "guest\r\n"}, {4000, "+++"}, {6000, "ATO\r"}, {6500, "secret\r"}},
         "Password: " + CODE_OK + CODE_CONNECT + "Terminal? ",
         Mode::Online,
         true,
         2,
         ""},
        {"no dialling while the call stands",
         false,
         {{2000, "+++"}, {4000, "ATDT5551234\r"}},
         CODE_OK + CODE_ERROR,
         Mode::Command,
         true,
         0,
         ""},
        {"Z hangs up",
         false,
         {{2000, "+++"}, {4000, "ATZ\r"}},
         CODE_OK + CODE_OK,
         Mode::Command,
         false,
         0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Config config = TestConfig();
        config.escapeWithoutGuard = c.withoutGuard;
        Engine e = Connected(config);
        std::string output;
        for (const Input& in : c.inputs) {
            // Nothing asks the engine for output between two inputs. With +++ at 2000 and ATH at
            // 5500, Receive() has to carry out the escape that fell due at 3000 before it looks at
            // the new bytes, or ATH would go to the host as data.
            e.Receive(in.at, in.bytes);
            output += e.TakeOutput(in.at);
        }
        // Five seconds more let a guard time that is still running end, such as the one after a
        // lone +++, so that its OK is counted and no event remains.
        output += e.TakeOutput(c.inputs.back().at + 5000);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(e.GetMode(), c.mode);
        EXPECT_EQ(e.OffHook(), c.offHook);
        EXPECT_EQ(e.HostStep(), c.hostStep);
        EXPECT_EQ(e.HostLine(), c.hostLine);
        EXPECT_EQ(e.NextEventMs(), NEVER);
    }
}

TEST(ModemEngine, EscapeIsDueOneGuardTimeAfterTheLastPlus) {
    Engine e = Connected(TestConfig());
    e.Receive(2000, "+++");
    EXPECT_EQ(e.NextEventMs(), 3000);
    EXPECT_EQ(e.TakeOutput(2999), "");
    EXPECT_EQ(e.GetMode(), Mode::Online);
    // Asking for output is enough to complete the escape: no further input comes, and the mode
    // changes from online to command between 2999 and 3000.
    EXPECT_EQ(e.TakeOutput(3000), CODE_OK);
    EXPECT_EQ(e.GetMode(), Mode::Command);
}

// --- Configuration file --------------------------------------------------------------

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "modemsim-test-XXXXXX").string();
        // mkdtemp() writes the final name over the X characters in the string's own buffer. When
        // it fails, path_ stays empty, which the destructor takes as nothing to remove.
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // The form with an error code, because an exception leaving a destructor would end the
        // test program.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    fs::path operator/(const std::string& name) const { return path_ / name; }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

void WriteFile(const fs::path& path, const std::string& text) {
    // The stream is a temporary, closed and so flushed at the end of this statement; a reader
    // started on the next line sees the whole text. An existing file is replaced.
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const fs::path& path) {
    // Binary, so that line ends are compared as they stand. A file that cannot be opened reads as
    // an empty string.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(ModemConfig, ReadsEveryKey) {
    TempDir dir;
    const fs::path ini = dir / "sim.ini";
    // The doubled backslashes put escapes such as \r and \x21 into the file as text, so that
    // decoding them is left to LoadConfig() and not done by the compiler.
    WriteFile(
        ini,
        "; a comment\n"
        "[Modem]\nEcho=0\nVerbose=0\nAnswerDelay=120\nPieceSize=3\nPieceGap=40\n"
        "GuardTime=800\nEscapeWithoutGuard=1\nIdentity=Test modem 2400\n"
        "[Dial]\nConnectDelay=70000\nDefault=BUSY\n"
        "Number0=555-1234\nResult0=CONNECT 9600\nNumber1=5550000\nResult1=NONE\n"
        "Number3=5553333\nResult3=ERROR\n"
        "[Host]\nBanner=\"\\r\\nHi\\x21\\r\\n\"\nPrompt0=\"login: \"\nExpect0=guest\n"
        "Prompt1=\"Code: \"\nExpect1=\nRefusal=\"No\\r\\n\"\nWelcome=\"Yes \\\"in\\\"\\r\\n\"\n");
    Config c;
    std::string error;
    ASSERT_TRUE(modemsim::LoadConfig(ini.c_str(), c, error)) << error;
    EXPECT_FALSE(c.echo);
    EXPECT_FALSE(c.verbose);
    EXPECT_EQ(c.answerDelayMs, 120);
    EXPECT_EQ(c.pieceSize, 3u);
    EXPECT_EQ(c.pieceGapMs, 40);
    EXPECT_EQ(c.guardMs, 800);
    EXPECT_TRUE(c.escapeWithoutGuard);
    EXPECT_EQ(c.identity, "Test modem 2400");
    EXPECT_EQ(c.connectDelayMs, 70000);   // beyond 16 bits
    EXPECT_EQ(c.defaultResult, "BUSY");
    ASSERT_EQ(c.numbers.size(), 2u);   // numbering stops at the gap
    // The file says 555-1234: the dash is dropped on loading, so a number written either way is
    // the same entry.
    EXPECT_EQ(c.numbers[0].number, "5551234");
    EXPECT_EQ(c.numbers[0].result, "CONNECT 9600");
    EXPECT_EQ(c.numbers[1].result, "NONE");
    EXPECT_EQ(c.banner, "\r\nHi!\r\n");
    ASSERT_EQ(c.steps.size(), 2u);
    EXPECT_EQ(c.steps[0].prompt, "login: ");
    EXPECT_EQ(c.steps[0].expect, "guest");
    EXPECT_EQ(c.steps[1].prompt, "Code: ");
    // An empty Expect1 does not end the list of steps; Prompt1 alone makes it a step, one that
    // takes any line.
    EXPECT_EQ(c.steps[1].expect, "");
    EXPECT_EQ(c.refusal, "No\r\n");
    EXPECT_EQ(c.welcome, "Yes \"in\"\r\n");
}

TEST(ModemConfig, RefusesBadValues) {
    // The key is the name that the error text must contain. For a Number0 without its Result0 that
    // is the absent key, not the one present.
    struct Case {
        const char* text;
        const char* key;
    };
    const std::vector<Case> cases = {
        {"[Modem]\nAnswerDelay=abc\n", "AnswerDelay"},
        {"[Modem]\nEcho=2\n", "Echo"},
        {"[Modem]\nGuardTime=\n", "GuardTime"},
        {"[Dial]\nDefault=RING\n", "Default"},
        {"[Dial]\nNumber0=5551234\n", "Result0"},
        {"[Dial]\nNumber0=5551234\nResult0=MAYBE\n", "Result0"},
        {"[Dial]\nNumber0=abc\nResult0=BUSY\n", "Number0"},
        {"[Host]\nWelcome=\"bad \\q\"\n", "Welcome"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const fs::path ini = dir / "bad.ini";
        WriteFile(ini, c.text);
        Config config;
        // A marker to show that a refused file leaves the caller's config as it was, with no
        // half-loaded values.
        config.banner = "untouched";
        std::string error;
        EXPECT_FALSE(modemsim::LoadConfig(ini.c_str(), config, error));
        EXPECT_NE(error.find(c.key), std::string::npos) << error;
        EXPECT_EQ(config.banner, "untouched");
    }
    Config config;
    std::string error;
    EXPECT_FALSE(modemsim::LoadConfig((dir / "missing.ini").c_str(), config, error));
    EXPECT_NE(error.find("missing.ini"), std::string::npos) << error;
}

TEST(ModemConfig, ExampleFileRunsTheDemoCall) {
    Config c;
    std::string error;
    ASSERT_TRUE(modemsim::LoadConfig(MODEMSIM_EXAMPLE_INI, c, error)) << error;

    Engine e(c);
    // Each call reads the output of the following 60 seconds, enough for the delays of the example
    // to pass, and the calls are 100 seconds apart, so time never runs backwards for the engine.
    auto talk = [&e](int64_t at, const std::string& bytes) {
        e.Receive(at, bytes);
        return e.TakeOutput(at + 60000);
    };
    // While in command mode the result is searched for, since an echo of the command may stand
    // before it. Online, the replies of the host are compared in full.
    EXPECT_NE(talk(0, "ATZ\r\n").find("\r\nOK\r\n"), std::string::npos);
    EXPECT_NE(talk(100000, "ATDT5550000\r\n").find("\r\nBUSY\r\n"), std::string::npos);
    const std::string connect = talk(200000, "ATDT5551234\r\n");
    EXPECT_NE(connect.find("\r\nCONNECT 33600\r\n"), std::string::npos);
    EXPECT_EQ(connect.substr(connect.size() - 7), "login: ");
    EXPECT_EQ(talk(300000, "guest\r\n"), "Password: ");
    EXPECT_EQ(talk(400000, "wrong\r\n"), "Login incorrect\r\nlogin: ");
    EXPECT_EQ(talk(500000, "guest\r\n"), "Password: ");
    EXPECT_EQ(talk(600000, "secret\r\n"), "Welcome to Velmora BBS\r\n");
    // Sent in one write, with no pause after the plus signs, this hangs up only if the example
    // file allows the escape without guard times; otherwise the host would get it as a line.
    EXPECT_EQ(talk(700000, "+++ATH\r\n"), "\r\nOK\r\n");
    EXPECT_FALSE(e.OffHook());
}

// --- The tool on a pseudo-terminal -----------------------------------------------------

// The tool itself.
class Tool : public ChildProcess {
public:
    Tool(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
        : ChildProcess(MODEMSIM_TOOL, args, env) {}
};

int OpenPort(const fs::path& path) {
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // program. The caller closes the descriptor; it is negative when the open failed.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    if (fd >= 0 && tcgetattr(fd, &tio) == 0) {
        // Without raw mode the terminal layer would echo the tool's answers back to it as if
        // typed, turn CR into LF and hold input back until a line is complete.
        cfmakeraw(&tio);
        tcsetattr(fd, TCSANOW, &tio);
    }
    return fd;
}

// Sends a command and reads until the text comes (true) or the wait runs out.
bool Ask(int fd, const std::string& command, const std::string& answer) {
    if (write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
        return false;
    std::string got;
    // An answer may arrive split over several reads, so the search runs over everything received
    // so far and not over the latest piece.
    while (got.find(answer) == std::string::npos) {
        pollfd pfd{fd, POLLIN, 0};
        char buffer[256];
        // The time limit applies to each wait for more bytes and starts anew when some arrive.
        if (poll(&pfd, 1, HANG_MS) <= 0) return false;
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        got.append(buffer, static_cast<size_t>(n));
    }
    return true;
}

TEST(ModemTool, AnswersOnItsPseudoTerminalAndLogsWhatItGot) {
    TempDir dir;
    WriteFile(dir / "sim.ini", "[Modem]\nEcho=0\n");
    const fs::path link = dir / "ttyS0";
    const fs::path log = dir / "sim.log";
    // The target does not exist, so a check that follows links would take this path for free,
    // while creating the new link would still fail on it.
    fs::create_symlink("nowhere", link);   // an old symlink is replaced

    Tool tool(
        {"--config", (dir / "sim.ini").string(), "--link", link.string(), "--log", log.string()});
    // The ready line is the path of the terminal. The link is compared after it has been read, so
    // it must be in place before the tool reports ready.
    const std::string slave = tool.ReadyLine();
    ASSERT_FALSE(slave.empty());
    EXPECT_EQ(fs::read_symlink(link).string(), slave);

    int fd = OpenPort(link);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Ask(fd, "ATZ\r", "\r\nOK\r\n"));
    close(fd);
    // The port closed and opened again, as the dialer does around its follow-on programs.
    fd = OpenPort(link);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(Ask(fd, "ATJ\r", "\r\nERROR\r\n"));
    close(fd);

    EXPECT_EQ(tool.Wait(true), 0);
    // symlink_status() looks at the link itself. A plain exists() would follow it to a terminal
    // that is gone and so miss a link left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    std::istringstream lines(ReadFile(log));
    std::string line, received;
    bool sentOk = false;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string tag;
        // Starting at -1 makes an empty log line fail the check below, since nothing is then read
        // into it.
        long long ms = -1;
        fields >> tag >> ms;
        EXPECT_GE(ms, 0) << line;
        // The search starts behind the tag and its blank, so it finds the blank after the time: in
        // "RX 12 ATZ" that is position 5, and the text starts at 6. Taking the rest of the line
        // keeps blanks in the data, and joining the pieces makes it irrelevant how the tool's
        // reads split them.
        if (tag == "RX") received += line.substr(line.find(' ', 3) + 1);
        if (tag == "TX" && line.find("\\r\\nOK\\r\\n") != std::string::npos) sentOk = true;
    }
    // The log writes a CR as a backslash and an r. Both commands must be there, the one from
    // before the port was closed and the one from after.
    EXPECT_EQ(received, "ATZ\\rATJ\\r");
    EXPECT_TRUE(sentOk);
}

TEST(ModemTool, ComPortLinkUnderTheConfigHomeAndNeverOverAFile) {
    TempDir dir;
    // An empty file is a valid configuration: the keys have defaults.
    WriteFile(dir / "sim.ini", "");
    const std::string ini = (dir / "sim.ini").string();
    const fs::path com3 = dir / "velmora" / "dosdevices" / "com3";
    {
        // The test makes no folders below the config home; the tool has to create them for its
        // link.
        Tool tool({"--config", ini, "--com", "3"}, {"XDG_CONFIG_HOME=" + dir.Path().string()});
        const std::string slave = tool.ReadyLine();
        ASSERT_FALSE(slave.empty());
        EXPECT_EQ(fs::read_symlink(com3).string(), slave);
        EXPECT_EQ(tool.Wait(true), 0);
        EXPECT_FALSE(fs::exists(fs::symlink_status(com3)));
    }
    // This needs the folders that the first run made and left, since a stream does not create
    // them; the two halves of the test cannot change places.
    WriteFile(com3, "a file of its own");
    Tool tool({"--config", ini, "--com", "3"}, {"XDG_CONFIG_HOME=" + dir.Path().string()});
    // Refusal shows as no ready line and exit status 1, and the text read back below proves that
    // the file was neither replaced nor written to.
    EXPECT_EQ(tool.ReadyLine(), "");
    EXPECT_EQ(tool.Wait(false), 1);
    EXPECT_EQ(ReadFile(com3), "a file of its own");
}

}   // namespace
