// velmora-check on small session files, each showing one finding, against a
// pseudo-terminal that stands for the port (COM7 links to it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "platform/comm.h"
#include "platform/desktop/comm_settings.h"
#include "tests/common/forked_child.h"
#include "tests/common/port_holder.h"
#include "tools/check/check.h"
#include "tools/check/port_settings.h"

namespace {

using check::Finding;
using check::Severity;

// Runs a command line through the shell and returns what it wrote to standard output; its standard
// error is not collected. The exit code comes back through status, set once the output has been
// read to its end.
std::string Shell(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    // Read in blocks of up to 512 bytes, appended by count rather than as a C string, so a NUL
    // byte in the output would be kept. A read of 0 bytes ends the loop.
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    // pclose waits for the command and returns a wait status; WEXITSTATUS takes the exit code out
    // of it, so a tool that exits with 2 gives 2 and not 512.
    status = WEXITSTATUS(::pclose(p));
    return out;
}

// Gives each test a temporary directory with a session file path, a pseudo-terminal and a set of
// COM links of its own. Write fills the session file and Findings checks it, both through path_,
// so a test writes first and checks after. Environment variables set here belong to the whole
// process, which is why TearDown takes XDG_CONFIG_HOME back.
class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/velmora-check-XXXXXX";
        // mkdtemp replaces the six X in place, so tmpl holds the real name afterwards; it has to
        // be a writable array, not a pointer to a literal.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 0755);   // a child that drops to nobody reads here too
        // ptyName_ receives the path of the slave side, which the COM links lead to and the
        // expected texts quote.
        ASSERT_EQ(::openpty(&master_, &slave_, ptyName_, nullptr, nullptr), 0);
        // The links are looked up under XDG_CONFIG_HOME, which is set to dir_ below; this keeps
        // the tests away from the links of the user who runs them. The names are in lower case
        // although the files say COM7.
        std::string dos = dir_ + "/velmora/dosdevices";
        ASSERT_EQ(std::system(("mkdir -p '" + dos + "'").c_str()), 0);
        ASSERT_EQ(::symlink(ptyName_, (dos + "/com7").c_str()), 0);
        // The "port cut" row needs this link: Port=COM10: is cut to COM10, which must lead to a
        // device or the row would show a second finding.
        ASSERT_EQ(::symlink(ptyName_, (dos + "/com10").c_str()), 0);
        // com8 leads to the session file itself, which exists once Write has run: a regular file,
        // so it is there but is not a character device.
        ASSERT_EQ(::symlink((dir_ + "/session.ini").c_str(), (dos + "/com8").c_str()), 0);
        // A dangling link: the name COM9 is known, but the device it leads to does not exist.
        ASSERT_EQ(::symlink((dir_ + "/missing").c_str(), (dos + "/com9").c_str()), 0);
        ::chmod((dir_ + "/velmora").c_str(), 0755);
        ::chmod(dos.c_str(), 0755);
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        // A fixed search path, so that whether a program such as true is found does not depend on
        // the PATH of whoever runs the tests.
        env_.path = "/usr/bin:/bin";
        path_ = dir_ + "/session.ini";
    }
    void TearDown() override {
        ::close(master_);
        // A test that closes the slave side itself sets slave_ to -1, so that the same descriptor
        // number is not closed twice.
        if (slave_ >= 0) ::close(slave_);
        ::unsetenv("XDG_CONFIG_HOME");
        if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) ADD_FAILURE();
    }
    // Replaces the session file with the text, byte for byte, so the NUL bytes of some tests
    // arrive unchanged.
    void Write(const std::string& text) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before anything checks it.
        std::ofstream(path_, std::ios::binary) << text;
        ::chmod(path_.c_str(), 0644);
    }
    // Everything but the notes.
    std::vector<Finding> Findings() {
        // A port that can be found gets a note of where it leads, even in a clean file; with notes
        // dropped, a test can ask for exactly one finding. Tests that look at notes call
        // check::Check themselves.
        std::vector<Finding> out;
        for (Finding& f : check::Check(path_, env_))
            if (f.severity != Severity::Note) out.push_back(std::move(f));
        return out;
    }

    std::string dir_;
    // The session file that Write fills and that Findings and the command line tool check. SetUp
    // only names it; until the first Write there is no such file.
    std::string path_;
    char ptyName_[128] = {};
    // Kept open for the whole test: once the master side is closed the pseudo-terminal hangs up,
    // and the port could no longer be opened through its link.
    int master_ = -1;
    // The test's own hold on the port. Checks made inside this process do not report it, but a
    // separate program would see the port as open elsewhere.
    int slave_ = -1;
    // What the check takes from its surroundings: the program search path, and whether it may open
    // the port. Tests change it before they call the check.
    check::Environment env_;
};

const char PORT[] = "[Comm]\nPort=COM7\n";
// A file without OK never gets past the modem's initialisation, an error of its own.
const char MODEM[] = "[Modem]\nOK=OK\n";

// A row's file: one without a [Modem] of its own gets the usual one at its end, so that
// the row shows its own finding alone.
std::string WithModem(const std::string& text) {
    // Appended at the end so that the line numbers of the row's own text do not move. A row that
    // has a [Modem] must bring its own OK, unless the lack of it is what the row shows.
    return text.find("[Modem]") == std::string::npos ? text + MODEM : text;
}

// Uses keys from many sections in their proper form, to show that none of them raises a false
// alarm. The dial text ATDT555-1234 is 12 characters, below the length at which it is cut, and
// Expect1=Password: has a Wrong1 and no Respond1, so neither password warning applies.
TEST_F(CheckTest, ACleanFileHasOnlyTheNoteOfWhereThePortIs) {
    Write(std::string(PORT) +
          "Speed=115200\n"
          "[Modem]\nInit=AT&F\nOK=OK\nDial=ATDT\n[Host]\nPhone=555-1234\n"
          "[Login]\nExpect0=login:\nRespond0=guest\nExpect1=Password:\nWrong1=incorrect\n"
          "Expect2=Welcome\nRespond2=menu\n"
          "[Execute]\nProgram0=true --flag 'two words'\nProgram1=/bin/true\n"
          "[Window]\nXPosition=-4\n[Month]\nLast=3\n");
    // Called directly because Findings would drop the one note this test is about.
    std::vector<Finding> all = check::Check(path_, env_);
    // An ASSERT, since the lines after it read all[0], which must exist.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].severity, Severity::Note);
    EXPECT_EQ(all[0].line, 2);
    EXPECT_EQ(all[0].text, "Port \"COM7\" is " + std::string(ptyName_));
    // A note alone leaves the exit status at 0.
    EXPECT_EQ(check::ExitStatus(all), 0);
}

// Runs a table of small files, each with one mistake, and asks for exactly that finding: a second
// one fails the row as much as none does. This also guards against one mistake being reported
// twice under different names.
TEST_F(CheckTest, EachFileShowsItsOneFinding) {
    struct Case {
        // Names the row in the failure message.
        const char* what;
        std::string text;
        // The line the finding must point at, or 0 when it concerns the file as a whole. With no
        // OK in [Modem] there is no line to show, so 0; with OK= left empty the key is there, so
        // 4.
        int line;
        // Also decides the expected exit status: 1 for an error, 2 for a warning.
        Severity severity;
        // A part of the finding's text, not the whole, so a row can quote just the words that
        // matter to it.
        std::string says;
    };
    // Six characters over the 19 that are read of a Respond, so the text shown as used is the
    // first 19.
    const std::string longAnswer(25, 'a');
    // Grows from the 4 characters of "true" by 2 at a time: 148 rounds give exactly 300, the
    // length the row expects. The first word stays true, which is found on the search path, so the
    // cut is the only finding.
    std::string longProgram = "true";
    while (longProgram.size() < 300) longProgram += " a";
    // The numbers follow from 16 bits: 70000 - 65536 = 4464, 75136 - 65536 = 9600, and 40000 read
    // as signed is 40000 - 65536 = -25536. Speeds run the other way: 115200 leaves 49664, and
    // 4000000 - 61 * 65536 leaves 2304. In the login rows, WrongN is watched for while step N+1
    // waits, as the refusal of answer N; that is why Wrong0 belongs to step 1 and Wrong-1 to none.
    // The dial row joins ATDT and the phone number to 21 characters, cut to 19.
    const Case cases[] = {
        {"unknown section", std::string(PORT) + "[Comn]\nSpeed=9600\n", 3, Severity::Warning,
         "unknown section [Comn] — did you mean [Comm]?"},
        {"unknown key", std::string(PORT) + "[Login]\nExpcet0=login:\n", 4, Severity::Warning,
         "unknown key \"Expcet0\" — did you mean \"Expect0\"?"},
        {"leading zero", std::string(PORT) + "[Login]\nExpect00=login:\n", 4, Severity::Warning,
         "never read: the dialer forms Expect%i without leading zeros — did you mean \"Expect0\"?"},
        {"number beyond 16 bits", std::string(PORT) + "[Login]\nExpect40000=login:\n", 4,
         Severity::Warning,
         "key \"Expect40000\" is never read: the dialer forms Expect%i with numbers from -32768 "
         "to 32767 only"},
        {"key twice", std::string(PORT) + "[Modem]\nInit=ATZ\nInit=AT&F\nOK=OK\n", 5,
         Severity::Warning, "key \"Init\" given twice; the first (line 4) wins"},
        {"section twice", std::string(PORT) + "[Modem]\nOK=OK\n[comm]\nSpeed=9600\n", 5,
         Severity::Warning, "section [comm] given again (first at line 1)"},
        {"no key=value", std::string(PORT) + "Speed 9600\n", 3, Severity::Warning,
         "neither a section, a comment nor key=value"},
        {"before any section", "Speed=9600\n" + std::string(PORT), 1, Severity::Warning,
         "stands before any section"},
        {"port cut", "[Comm]\nPort=COM10:\n", 2, Severity::Warning,
         "Port is 6 characters, more than the 5 the dialer reads; it uses \"COM10\""},
        {"respond cut",
         std::string(PORT) + "[Login]\nExpect0=login:\nRespond0=" + longAnswer + "\n", 5,
         Severity::Warning,
         "more than the 19 the dialer reads; it uses \"" + longAnswer.substr(0, 19) + "\""},
        {"program cut", std::string(PORT) + "[Execute]\nProgram0=" + longProgram + "\n", 4,
         Severity::Warning, "Program0 is 300 characters, more than the 255 the dialer reads"},
        {"dial cut",
         std::string(PORT) + "[Modem]\nDial=ATDT\nOK=OK\n[Host]\nPhone=0049-30-1234-5678\n", 7,
         Severity::Warning, "the dialer dials \"ATDT0049-30-1234-56\""},
        {"wraps", std::string(PORT) + "CtsTimeout=70000\n", 3, Severity::Warning,
         "CtsTimeout=70000 does not fit in 16 bits; it wraps and the dialer uses 4464"},
        {"speed wraps to another", std::string(PORT) + "Speed=75136\n", 3, Severity::Warning,
         "Speed=75136 does not fit in 16 bits; it wraps and the dialer uses 9600"},
        {"no such speed", std::string(PORT) + "Speed=0\n", 3, Severity::Error,
         "Speed=0 reads as 0, which is no line speed the port takes"},
        {"signed wraps", std::string(PORT) + "[Modem]\nMaxRetry=40000\nOK=OK\n", 4,
         Severity::Warning, "the dialer uses -25536"},
        {"not a number", std::string(PORT) + "[Modem]\nMaxRetry=sixty\nOK=OK\n", 4,
         Severity::Warning, "MaxRetry=sixty is not a number; the dialer uses 0"},
        {"not a plain number", std::string(PORT) + "[Modem]\nMaxRetry=5 times\nOK=OK\n", 4,
         Severity::Warning, "reads up to \"5\" and uses 5"},
        {"low 8 bits", std::string(PORT) + "Databits=264\n", 3, Severity::Warning,
         "only its low 8 bits count; the dialer uses 8"},
        {"lowest bit", std::string(PORT) + "fOutX=2\n", 3, Severity::Warning,
         "only its lowest bit counts; the dialer uses 0"},
        {"port names no device", "[Comm]\nPort=a/b\n", 2, Severity::Error, "names no device"},
        {"port missing", "[Comm]\nPort=COM9\n", 2, Severity::Error, "does not exist"},
        {"port no device", "[Comm]\nPort=COM8\n", 2, Severity::Error, "is not a character device"},
        {"unreachable step", std::string(PORT) + "[Login]\nExpect0=login:\nExpect2=Welcome\n", 5,
         Severity::Warning, "login step 2 can never be reached: the script ends at step 1"},
        {"goto to nothing",
         std::string(PORT) +
             "[Login]\nExpect0=login:\nExpect1=Password:\nWrong0=incorrect\nGoto0=7\n",
         7, Severity::Warning, "goes on at step 7, which waits for nothing: the script ends there"},
        {"waits only for a refusal",
         std::string(PORT) + "[Login]\nExpect0=login:\nWrong0=incorrect\n", 5, Severity::Warning,
         "step 1 waits only for the refusal text Wrong0 \"incorrect\""},
        {"goto loops to a refusal-only step",
         std::string(PORT) +
             "[Login]\nExpect0=a\nExpect1=b\nWrong0=no\nGoto0=3\nExpect2=c\nWrong2=again\n",
         9, Severity::Warning, "step 3 (Goto0 loops there) waits only for the refusal text Wrong2"},
        {"refusal at step 0", std::string(PORT) + "[Login]\nExpect0=login:\nWrong-1=incorrect\n", 5,
         Severity::Warning, "Wrong-1 is never used"},
        {"goto without refusal",
         std::string(PORT) + "[Login]\nExpect0=login:\nExpect1=x\nGoto0=1\n", 6, Severity::Warning,
         "Goto0 is never used: there is no refusal text Wrong0"},
        {"password in the clear",
         std::string(PORT) + "[Login]\nExpect0=Password:\nRespond0=hunter2\n", 5, Severity::Warning,
         "password kept in the file in the clear; leave Respond0 out and the dialer asks"},
        {"PIN in the clear", std::string(PORT) + "[Login]\nExpect0=Enter PIN:\nRespond0=1234\n", 5,
         Severity::Warning, "Respond0 answers \"Enter PIN:\" with a password kept in the file"},
        {"true length of a long value",
         std::string(PORT) + "[Login]\nExpect0=login:\nRespond0=" + std::string(5000, 'a') + "\n",
         5, Severity::Warning, "Respond0 is 5000 characters, more than the 19 the dialer reads"},
        {"long name shown cut", std::string(PORT) + "[Login]\n" + std::string(1000, 'k') + "=1\n",
         4, Severity::Warning,
         "unknown key \"" + std::string(60, 'k') + "…\" (1000 characters); the dialer never"},
        {"respond of a step that waits for nothing",
         std::string(PORT) + "[Login]\nRespond0=guest\n", 4, Severity::Warning,
         "Respond0 is never used: the script ends at step 0, which waits for nothing (Expect0 is "
         "missing or empty)"},
        {"data bits refused", std::string(PORT) + "Databits=9\n", 3, Severity::Error,
         "Databits=9: the port set-up takes 5 to 8 data bits, and refuses 9; the dialer will say "
         "\"Failed to initialize port!\""},
        {"parity refused", std::string(PORT) + "Parity=7\n", 3, Severity::Error,
         "Parity=7: the port set-up takes 0 (none), 1 (odd), 2 (even), 3 (mark) or 4 (space), and "
         "refuses 7"},
        {"stop bits refused", std::string(PORT) + "StopBits=3\n", 3, Severity::Error,
         "StopBits=3: the port set-up takes 0 (one), 1 (one and a half) or 2 (two), and refuses 3"},
        {"speed that stands for 4000000", std::string(PORT) + "Speed=2304\n", 3, Severity::Warning,
         "Speed=2304 stands for 4000000 bit/s (what 4000000 leaves in 16 bits); the dialer sets "
         "the port to 4000000 bit/s, not 2304"},
        {"speed that stands for 115200", std::string(PORT) + "Speed=49664\n", 3, Severity::Warning,
         "Speed=49664 stands for 115200 bit/s"},
        {"dial timeout 0", std::string(PORT) + "[Modem]\nOK=OK\nDial timeout=0\n", 5,
         Severity::Error,
         "Dial timeout=0 reads as 0: the dialer dials again at every tick (twice a second) and "
         "never looks at the modem's answer"},
        {"dial timeout negative", std::string(PORT) + "[Modem]\nOK=OK\nDial timeout=-5\n", 5,
         Severity::Warning, "no countdown runs, so a dial that gets no recognised answer waits"},
        {"retries below 0", std::string(PORT) + "[Modem]\nOK=OK\nMaxRetry=-32768\n", 5,
         Severity::Warning,
         "MaxRetry=-32768 reads as -32768, below 0: the dialer gives up at the first failure "
         "text"},
        {"dial timeout too long", std::string(PORT) + "[Modem]\nOK=OK\nDial timeout=20000\n", 5,
         Severity::Warning,
         "Dial timeout=20000 is more than the 16383 seconds the dialer can count; it waits 16383"},
        {"empty OK", std::string(PORT) + "[Modem]\nOK=\n", 4, Severity::Error,
         "OK is empty: initialisation waits for a text that nothing matches, so it never ends"},
        {"no OK", std::string(PORT) + "[Modem]\nInit=ATZ\n", 0, Severity::Error,
         "[Modem] has no OK: initialisation waits for a text that nothing matches"},
        {"quiet modem", std::string(PORT) + "[Modem]\nInit=ATE0Q1\nOK=OK\n", 4, Severity::Error,
         "turns the modem's result texts off (Q1)"},
        {"numeric results", std::string(PORT) + "[Modem]\nInit=AT&FV0\nOK=OK\n", 4, Severity::Error,
         "sets numeric result codes (V0): the modem answers 0 rather than \"OK\""},
        {"empty connect", std::string(PORT) + "[Modem]\nOK=OK\nConnect=\n", 5, Severity::Error,
         "Connect is empty: the dialer never recognises the connection, so every dial runs for "
         "its Dial timeout (60 seconds) and is dialled again without using a retry, for ever"},
        {"empty busy", std::string(PORT) + "[Modem]\nOK=OK\nBusy=\n", 5, Severity::Warning,
         "Busy is empty: that failure is never recognised, so such a dial runs for its Dial "
         "timeout (60 seconds) and is dialled again without using a retry"},
        {"password without refusal text",
         std::string(PORT) +
             "[Login]\nExpect0=login:\nRespond0=guest\nExpect1=Password:\nExpect2=$\n",
         6, Severity::Warning,
         "step 1 answers \"Password:\" and there is no Wrong1: if the host refuses the password, "
         "nothing recognises it and step 2 waits for \"$\" for ever"},
        {"program gap", std::string(PORT) + "[Execute]\nProgram0=true\nProgram2=true\n", 5,
         Severity::Warning, "Program2 is never started: the list ends at Program1"},
        {"program not on PATH",
         std::string(PORT) + "[Execute]\nProgram0=velmora-no-such-program -x\n", 4, Severity::Error,
         "\"velmora-no-such-program\" is not found on PATH"},
        {"unterminated quote", std::string(PORT) + "[Execute]\nProgram0=true \"two words\n", 4,
         Severity::Error, "unterminated quote"},
        {"a stray NUL byte", std::string(PORT) + "; a note" + std::string(1, '\0') + "\n", 0,
         Severity::Error,
         "the file is not plain text (it holds NUL bytes): the dialer never writes it"},
    };
    // The rows share one session file, which each pass overwrites.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(WithModem(c.text));
        std::vector<Finding> found = Findings();
        // Stops at the first row with a wrong count, because found[0] is read below. The message
        // is built only on failure, and then the list may be empty, so that case is kept apart
        // from the one that shows the first and last finding.
        ASSERT_EQ(found.size(), 1u) << (found.empty() ? ""
                                                      : check::Format("f", found[0]) + " / " +
                                                            check::Format("f", found.back()));
        EXPECT_EQ(found[0].line, c.line);
        EXPECT_EQ(found[0].severity, c.severity);
        EXPECT_NE(found[0].text.find(c.says), std::string::npos) << found[0].text;
        // Checks the exit status on the same single finding: one error gives 1, one warning gives
        // 2.
        EXPECT_EQ(check::ExitStatus(found), c.severity == Severity::Error ? 1 : 2);
    }
}

// A terminal line starts the terminal, which runs the program after its -e: a missing
// picocom there opens a window that closes at once. It is looked up as the line's first
// word is, in both forms of -e (the words after it, or one quoted command line); the word
// after the -e of a program that is no terminal is not a program. Before, only the
// terminal itself was looked for, and such a line passed. Under velmora-charset (a CP437
// host's line) the program it runs is looked for too, after a character set it knows.
TEST_F(CheckTest, TheProgramATerminalRunsAfterDashEIsLookedForAsTheFirstWordIs) {
    const std::string bin = dir_ + "/bin";
    ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
    // velmora-no-such-program and /nonexistent/picocom are left out on purpose; the rows that
    // expect an error name those.
    for (const char* program :
         {"x-terminal-emulator", "xterm", "xfce4-terminal", "picocom", "velmora-charset"}) {
        const std::string path = bin + "/" + program;
        // An executable file of the right name is enough for the lookup. The stream is closed at
        // the end of the statement, before the mode is set.
        std::ofstream(path) << "#!/bin/sh\n";
        ::chmod(path.c_str(), 0755);
    }
    env_.path = bin + ":/usr/bin:/bin";
    struct Case {
        const char* what;
        // The value of Program0, written to the file as it stands, quotes included.
        std::string line;
        std::string says;   // the finding; empty for none
    } const cases[] = {
        {"the editor's line", "x-terminal-emulator -e picocom --noreset -b 19200 /dev/ttyS0", ""},
        {"the editor's line without picocom",
         "x-terminal-emulator -e velmora-no-such-program --noreset /dev/ttyS0",
         "Program0: \"velmora-no-such-program\", which \"x-terminal-emulator\" runs after -e, "
         "is not found on PATH"},
        {"a terminal named by its path, options before -e",
         bin + "/xterm -T BBS -e /nonexistent/picocom /dev/ttyS0",
         "Program0: \"/nonexistent/picocom\", which \"" + bin +
             "/xterm\" runs after -e, is not an executable file"},
        {"one quoted command line after -e",
         "xfce4-terminal -e 'velmora-no-such-program -b 19200 /dev/ttyS0'",
         "Program0: \"velmora-no-such-program\", which \"xfce4-terminal\" runs after -e, is "
         "not found on PATH"},
        {"the editor's line for a CP437 host",
         "x-terminal-emulator -e velmora-charset CP437 picocom -b 19200 /dev/ttyS0", ""},
        {"the CP437 host's line without picocom",
         "x-terminal-emulator -e velmora-charset CP437 velmora-no-such-program /dev/ttyS0",
         "Program0: \"velmora-no-such-program\", which \"velmora-charset\" runs, is not found "
         "on PATH"},
        {"a character set velmora-charset does not know",
         "x-terminal-emulator -e velmora-charset CP850 picocom /dev/ttyS0",
         "Program0: \"velmora-charset\" knows no character set \"CP850\""},
        {"velmora-charset without its program", "xterm -e velmora-charset CP437",
         "Program0: \"velmora-charset\" needs the host's character set and the program"},
        {"a terminal without -e", "xterm -T shell", ""},
        {"-e of a program that is no terminal", "true -e velmora-no-such-program", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(WithModem(std::string(PORT) + "[Execute]\nProgram0=" + c.line + "\n"));
        const std::vector<Finding> found = Findings();
        // Rows without an expected text must give no finding at all; the checks below would read
        // found[0], so they are skipped.
        if (c.says.empty()) {
            EXPECT_TRUE(found.empty()) << check::Format("f", found[0]);
            continue;
        }
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].line, 4);
        EXPECT_EQ(found[0].severity, Severity::Error);
        EXPECT_NE(found[0].text.find(c.says), std::string::npos) << found[0].text;
    }
}

// The dialer reads a UTF-16 file's bytes as they are, finding no key, and refuses to
// write it: said first, before what the missing keys lead to.
TEST_F(CheckTest, AUtf16FileIsAnErrorAboveAll) {
    // Without the mark, the checker has only the pattern of the bytes to tell UTF-16 by, so both
    // forms are tried.
    for (const bool mark : {true, false}) {
        SCOPED_TRACE(mark ? "with its byte order mark" : "without one");
        // FF FE is the byte order mark of little-endian UTF-16, matching the order in which the
        // loop below writes the bytes.
        std::string text = mark ? "\xFF\xFE" : "";
        // Turns each ASCII character into a two-byte unit, low byte first: "[" becomes 5B 00. The
        // braces make a string of these two characters; the NUL would be lost from a plain
        // literal.
        for (char c : std::string(PORT) + MODEM) text += std::string{c, '\0'};
        Write(text);
        std::vector<Finding> found = Findings();
        // The count is left open, because the keys that cannot be read may lead to further
        // findings; what matters is which one comes first.
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found[0].line, 0);
        EXPECT_EQ(found[0].severity, Severity::Error);
        // rfind with position 0 can match only at the start, so a result of 0 means that the text
        // begins with these words.
        EXPECT_EQ(found[0].text.rfind("the file is UTF-16 text: the dialer reads single-byte "
                                      "text and finds none of its keys",
                                      0),
                  0u)
            << found[0].text;
    }
}

TEST_F(CheckTest, AMissingFileIsAnError) {
    std::vector<Finding> found = check::Check(dir_ + "/nothing.ini", env_);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].line, 0);
    EXPECT_EQ(found[0].severity, Severity::Error);
}

// An editor checks the text it holds, and shows each finding beside its field: the
// finding names its section and key as the file spells them, or its section alone; the
// port is not opened while the user types.
TEST_F(CheckTest, ATextInMemoryHasItsFindingsNamedByKeyAndItsPortLeftClosed) {
    // Another process holds an exclusive flock on the port through the whole test. It should show
    // only when the check is allowed to open the port.
    PortHolder locker(ptyName_, [](int fd) { ::flock(fd, LOCK_EX); });
    const std::string text = std::string(PORT) + MODEM +
                             "[host]\nphone=555;1234\n[Hots]\nName=x\n[Login]\nRespond0=me\n";
    // Not needed by CheckText, which takes the text from memory; it is for the comparison with
    // check::Check further down.
    Write(text);
    env_.openPort = false;
    std::vector<Finding> all = check::CheckText(text, env_);
    // All findings in one string with their section and key, shown when an expectation fails.
    std::string says;
    for (const Finding& f : all)
        says += check::Format("f", f) + " [" + f.section + "/" + f.key + "]\n";
    // Counts the findings with exactly this section and key; each comparison adds 0 or 1. An empty
    // key asks for findings that name a section alone.
    auto about = [&](const std::string& section, const std::string& key) {
        int n = 0;
        for (const Finding& f : all) n += f.section == section && f.key == key;
        return n;
    };
    EXPECT_EQ(about("Comm", "Port"), 1) << says;   // the note of where it leads, no lock
    EXPECT_EQ(about("Hots", ""), 1) << says;       // unknown section, did you mean [Host]
    EXPECT_EQ(about("Login", "Respond0"), 1) << says;
    // The lock would be an error, so finding none shows that the port was left closed.
    for (const Finding& f : all) EXPECT_NE(f.severity, Severity::Error) << says;
    // The same text from the file, as the command line checks it, and with the port opened.
    env_.openPort = true;
    std::vector<Finding> fromFile = check::Check(path_, env_);
    // Same text, same findings, plus the one that comes from opening the port.
    ASSERT_EQ(fromFile.size(), all.size() + 1) << says;
    // Index 0 is the note of where the port leads; the lock is reported right after it.
    EXPECT_EQ(fromFile[1].severity, Severity::Error);   // the lock
}

// The holder opens the port and does nothing more. That alone does not keep the dialer out, so
// nothing above a note may be reported.
TEST_F(CheckTest, APortMerelyOpenElsewhereOpensAsTheDialerOpensIt) {
    Write(std::string(PORT) + MODEM);
    PortHolder holder(ptyName_, [](int) {});
    std::vector<Finding> found = Findings();
    EXPECT_TRUE(found.empty()) << check::Format("f", found.front());
}

TEST_F(CheckTest, APortLockedByAnotherProgramIsAnErrorNamingIt) {
    Write(std::string(PORT) + MODEM);
    PortHolder locker(ptyName_, [](int fd) { ::flock(fd, LOCK_EX); });
    // A second process that has the port open without a lock. The check has to tell the two apart
    // and name the right pid for each.
    PortHolder reader(ptyName_, [](int) {});
    std::vector<Finding> all = check::Check(path_, env_);
    std::string says;
    for (const Finding& f : all) says += check::Format("f", f) + "\n";
    // The three are the note of where the port leads, the error about the lock and the note about
    // the other process; the order is checked too.
    ASSERT_EQ(all.size(), 3u) << says;
    EXPECT_EQ(all[1].severity, Severity::Error);
    EXPECT_EQ(all[1].text, std::string(ptyName_) + " is locked (flock) by check_test (pid " +
                               std::to_string(locker.Pid()) +
                               "); the dialer will say \"Failed to initialize port!\" while the "
                               "lock is held");
    EXPECT_EQ(all[2].severity, Severity::Note);
    EXPECT_EQ(all[2].text, std::string(ptyName_) + " is also open in check_test (pid " +
                               std::to_string(reader.Pid()) + "), which takes no lock");
}

// TIOCEXCL makes the kernel refuse further opens of a terminal, except by a privileged process.
// The same state is therefore a note for root and an error for a user. The first half expects the
// root result, so the test has to run as root.
TEST_F(CheckTest, APortInExclusiveUseKeepsOutAUserButNotRoot) {
    Write(std::string(PORT) + MODEM);
    ::fchmod(slave_, 0666);
    PortHolder holder(ptyName_, [](int fd) { ::ioctl(fd, TIOCEXCL); });
    // Root can still open the port, so nothing above a note is left.
    std::vector<Finding> asRoot = Findings();
    EXPECT_TRUE(asRoot.empty()) << check::Format("f", asRoot.front());
    std::vector<Finding> all = check::Check(path_, env_);
    // The note of where the port leads, then the one about exclusive use.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].severity, Severity::Note);
    EXPECT_NE(all[1].text.find("is in exclusive use (TIOCEXCL) by check_test (pid " +
                               std::to_string(holder.Pid()) + "); only root can open it"),
              std::string::npos)
        << all[1].text;
    // The check is made again as the user nobody. The mode 0666 set above lets that user pass the
    // file permissions, so the refusal can come only from the exclusive use. The lambda sums up
    // its result in one bool instead of using EXPECT, since it runs in a child.
    EXPECT_TRUE(AsNobody([&] {
        std::vector<Finding> found = Findings();
        return found.size() == 1 && found[0].severity == Severity::Error &&
               found[0].text.find("is in exclusive use (TIOCEXCL)") != std::string::npos;
    }));
}

TEST_F(CheckTest, APortWithAnotherProgramsUucpLockIsAnErrorAndAStaleLockIsNot) {
    Write(std::string(PORT) + MODEM);
    // A lock directory of the test's own, named to the check through VELMORA_LOCK_DIR, so the
    // system's lock files are neither read nor changed.
    std::string locks = dir_ + "/locks";
    ASSERT_EQ(::mkdir(locks.c_str(), 0755), 0);
    ::setenv("VELMORA_LOCK_DIR", locks.c_str(), 1);
    // The last part of the device path: /dev/pts/5 gives 5, and the lock file is then LCK..5.
    std::string base = std::string(ptyName_).substr(std::string(ptyName_).rfind('/') + 1);
    // Provides a living process whose pid goes into the lock file. It takes no flock, so the error
    // can come only from the lock file.
    PortHolder other(ptyName_, [](int) {});
    char text[16];
    // The pid as text, right-aligned in 10 columns, with a newline: 11 characters and the final
    // NUL fit in the 16 bytes.
    std::snprintf(text, sizeof text, "%10d\n", other.Pid());
    std::ofstream(locks + "/LCK.." + base) << text;
    std::vector<Finding> found = Findings();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].severity, Severity::Error);
    EXPECT_NE(found[0].text.find("is in use by check_test (pid " + std::to_string(other.Pid()) +
                                 "), which holds its lock " + locks + "/LCK.." + base),
              std::string::npos)
        << found[0].text;
    // minicom's name for the pseudo-terminal, /dev/pts/N: LCK..pts_N. Before, only LCK..N
    // was looked at, and the dialer and minicom both talked to the modem.
    ::unlink((locks + "/LCK.." + base).c_str());
    // The same contents under the other name. The first file has just been removed, so the finding
    // can come only from this one.
    std::ofstream(locks + "/LCK..pts_" + base) << text;
    found = Findings();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(found[0].text.find("which holds its lock " + locks + "/LCK..pts_" + base),
              std::string::npos)
        << found[0].text;
    ::unlink((locks + "/LCK..pts_" + base).c_str());

    // A lock of no process is stale: the dialer removes it and takes the port; the check
    // leaves it as it is.
    std::ofstream(locks + "/LCK.." + base) << "    999999\n";
    // The other process still has the port open, but that is worth no more than a note, which
    // Findings drops.
    EXPECT_TRUE(Findings().empty());
    // The check only reports: the stale lock file must still be there afterwards.
    EXPECT_EQ(::access((locks + "/LCK.." + base).c_str(), F_OK), 0);
    ::unsetenv("VELMORA_LOCK_DIR");
}

// With mode 0600 the device is closed to everybody but its owner and root, so the check is made as
// nobody, for whom opening it fails.
TEST_F(CheckTest, APortThisUserMayNotOpenIsAnError) {
    Write(std::string(PORT) + MODEM);
    ::fchmod(slave_, 0600);
    EXPECT_TRUE(AsNobody([&] {
        std::vector<Finding> found = Findings();
        return found.size() == 1 && found[0].severity == Severity::Error &&
               found[0].text.find("cannot be opened for reading and writing") != std::string::npos;
    }));
}

// The misspelt key leaves step 0 without its Expect, so the answer below it is unused. Both facts
// are reported, the typo first, and there must be no third finding that calls step 0 unreachable.
TEST_F(CheckTest, ATypoInStepZerosExpectIsNamedAndStepZeroIsNotCalledUnreachable) {
    Write(std::string(PORT) + MODEM + "[Login]\nExpcet0=login:\nRespond0=guest\n");
    std::vector<Finding> found = Findings();
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].line, 6);
    EXPECT_EQ(found[0].text, "unknown key \"Expcet0\" — did you mean \"Expect0\"?");
    EXPECT_EQ(found[1].line, 7);
    EXPECT_EQ(found[1].text,
              "Respond0 is never used: the script ends at step 0, which waits for nothing "
              "(Expect0 is missing or empty)");
}

// Secret<n> beside a Respond<n> masks that answer in the trace, which reads it.
TEST_F(CheckTest, TheSecretOfAnAnswerFromTheFileIsANoteForTheTrace) {
    Write(std::string(PORT) + MODEM + "[Login]\nExpect0=login:\nRespond0=guest\nSecret0=0\n");
    // Secret0 beside a Respond0 is allowed, so it raises no warning.
    EXPECT_TRUE(Findings().empty());
    std::vector<Finding> all = check::Check(path_, env_);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].line, 8);
    EXPECT_EQ(all[1].severity, Severity::Note);
    EXPECT_NE(all[1].text.find("Secret0 only decides whether a trace (VELMORA_TRACE) shows "
                               "Respond0"),
              std::string::npos)
        << all[1].text;
}

// The values the checker says the port set-up refuses are those the desktop build's own
// set-up refuses, for every value the byte fields can hold.
TEST(CheckPortSettings, AreThoseTheDesktopSetUpRefuses) {
    // Ties the checker's table of limits to the code that applies the settings: if either changes
    // without the other, some value between 0 and 255 fails here.
    for (const check::PortSetting& s : check::PORT_SETTINGS) {
        for (int value = 0; value < 256; ++value) {
            // A fresh DCB for each value, with a speed and data bits that are accepted, so a
            // refusal can come only from the field under test.
            DCB dcb{};
            dcb.BaudRate = 19200;
            dcb.ByteSize = 8;
            // Picks the field the table row is about. A key other than Databits and Parity is
            // taken as the stop bits, so a new kind of row in PORT_SETTINGS needs a branch here.
            BYTE* field = std::string_view(s.key) == "Databits" ? &dcb.ByteSize
                          : std::string_view(s.key) == "Parity" ? &dcb.Parity
                                                                : &dcb.StopBits;
            *field = static_cast<BYTE>(value);
            termios t{};
            // ApplyDcb returns 0 when it accepts the settings; other results count as a refusal.
            bool refused = desktop::ApplyDcb(dcb, t) != 0;
            // Both sides must agree: data bits 9 lies above the highest value of 8 and must be
            // refused, while 8 must be accepted.
            EXPECT_EQ(refused, value < s.lowest || value > s.highest) << s.key << "=" << value;
        }
    }
}

// Runs the built tool as a separate process and checks its output and its exit status: 2 with a
// warning, 1 with an error, 0 with notes alone. It inherits XDG_CONFIG_HOME from the test, so COM7
// leads it to the same pseudo-terminal.
TEST_F(CheckTest, TheProgramReportsLikeACompilerWithItsExitStatus) {
    int status = -1;
    ::close(slave_);   // held by this test, the port would be busy for the program
    // Tells TearDown that the slave side is closed already.
    slave_ = -1;
    Write(std::string(PORT) + "[Login]\nExpcet0=login:\n" + MODEM);
    // The path is put in single quotes for the shell.
    std::string out = Shell(std::string(VELMORA_CHECK_TOOL) + " '" + path_ + "'", status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(
        out.find(path_ + ":4: warning: unknown key \"Expcet0\" — did you mean \"Expect0\"?\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(path_ + ":2: note: Port \"COM7\" is "), std::string::npos) << out;

    // Texts of the file reach the terminal with their control bytes spelt out.
    Write(std::string(PORT) + "[Login]\nEx\x1b[2Jpect0=login:\n" + MODEM);
    // The key now holds an escape sequence that clears the screen. The ESC byte must come out as
    // the four characters \x1B, while the printable rest, [2J, stays as it is.
    out = Shell(std::string(VELMORA_CHECK_TOOL) + " '" + path_ + "'", status);
    EXPECT_NE(out.find("unknown key \"Ex\\x1B[2Jpect0\""), std::string::npos) << out;
    // So do the C1 controls, raw and in UTF-8 (an OSC would retitle the xterm).
    Write(std::string(PORT) +
          "[Host]\nNam\x9d"
          "0;TITLE\x9c\xc2\x9b"
          "e=BBS\n" +
          MODEM);
    // The literals in the text above are split after \x9d and \x9b because a hex escape takes in
    // all the hex digits that follow it: the 0 of "0;TITLE" and the e of "e=BBS" would become part
    // of the number.
    out = Shell(std::string(VELMORA_CHECK_TOOL) + " '" + path_ + "'", status);
    // The bytes are spelt out one by one, so the two-byte UTF-8 form of a control shows as
    // \xC2\x9B.
    EXPECT_NE(out.find("unknown key \"Nam\\x9D0;TITLE\\x9C\\xC2\\x9Be\""), std::string::npos)
        << out;

    // COM9 is the dangling link, so the port does not exist: an error, which gives exit status 1.
    // The output is not looked at here.
    Write(std::string("[Comm]\nPort=COM9\n") + MODEM);
    Shell(std::string(VELMORA_CHECK_TOOL) + " '" + path_ + "'", status);
    EXPECT_EQ(status, 1);
    // A clean file gives 0 although the tool still has its note about the port to report. This
    // needs the slave side closed and the master open, so that the port is free and can be opened.
    Write(std::string(PORT) + MODEM);
    Shell(std::string(VELMORA_CHECK_TOOL) + " '" + path_ + "'", status);
    EXPECT_EQ(status, 0);
}

}   // namespace
