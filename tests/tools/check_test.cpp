// velmora-check on small session files, each showing one finding, against a
// pseudo-terminal that stands for the port (COM7 links to it).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/common/forked_child.h"
#include "tools/check/check.h"

namespace {

using check::Finding;
using check::Severity;

std::string Shell(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    status = WEXITSTATUS(::pclose(p));
    return out;
}

class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/velmora-check-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 0755);   // a child that drops to nobody reads here too
        ASSERT_EQ(::openpty(&master_, &slave_, ptyName_, nullptr, nullptr), 0);
        std::string dos = dir_ + "/velmora/dosdevices";
        ASSERT_EQ(std::system(("mkdir -p '" + dos + "'").c_str()), 0);
        ASSERT_EQ(::symlink(ptyName_, (dos + "/com7").c_str()), 0);
        ASSERT_EQ(::symlink(ptyName_, (dos + "/com10").c_str()), 0);
        ASSERT_EQ(::symlink((dir_ + "/session.ini").c_str(), (dos + "/com8").c_str()), 0);
        ASSERT_EQ(::symlink((dir_ + "/missing").c_str(), (dos + "/com9").c_str()), 0);
        ::chmod((dir_ + "/velmora").c_str(), 0755);
        ::chmod(dos.c_str(), 0755);
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        env_.path = "/usr/bin:/bin";
        path_ = dir_ + "/session.ini";
    }
    void TearDown() override {
        ::close(master_);
        if (slave_ >= 0) ::close(slave_);
        ::unsetenv("XDG_CONFIG_HOME");
        if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) ADD_FAILURE();
    }
    void Write(const std::string& text) {
        std::ofstream(path_, std::ios::binary) << text;
        ::chmod(path_.c_str(), 0644);
    }
    // Everything but the notes.
    std::vector<Finding> Findings() {
        std::vector<Finding> out;
        for (Finding& f : check::Check(path_, env_))
            if (f.severity != Severity::Note) out.push_back(std::move(f));
        return out;
    }

    std::string dir_;
    std::string path_;
    char ptyName_[128] = {};
    int master_ = -1;
    int slave_ = -1;
    check::Environment env_;
};

const char PORT[] = "[Comm]\nPort=COM7\n";

TEST_F(CheckTest, ACleanFileHasOnlyTheNoteOfWhereThePortIs) {
    Write(std::string(PORT) +
          "Speed=115200\n"
          "[Modem]\nInit=AT&F\nOK=OK\nDial=ATDT\n[Host]\nPhone=555-1234\n"
          "[Login]\nExpect0=login:\nRespond0=guest\nExpect1=Password:\nWrong1=incorrect\n"
          "Expect2=Welcome\nRespond2=menu\n"
          "[Execute]\nProgram0=true --flag 'two words'\nProgram1=/bin/true\n"
          "[Window]\nXPosition=-4\n[Month]\nLast=3\n");
    std::vector<Finding> all = check::Check(path_, env_);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].severity, Severity::Note);
    EXPECT_EQ(all[0].line, 2);
    EXPECT_EQ(all[0].text, "Port \"COM7\" is " + std::string(ptyName_));
    EXPECT_EQ(check::ExitStatus(all), 0);
}

TEST_F(CheckTest, EachFileShowsItsOneFinding) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        Severity severity;
        std::string says;
    };
    const std::string longAnswer(25, 'a');
    std::string longProgram = "true";
    while (longProgram.size() < 300) longProgram += " a";
    const Case cases[] = {
        {"unknown section", std::string(PORT) + "[Comn]\nSpeed=9600\n", 3, Severity::Warning,
         "unknown section [Comn] — did you mean [Comm]?"},
        {"unknown key", std::string(PORT) + "[Login]\nExpcet0=login:\n", 4, Severity::Warning,
         "unknown key \"Expcet0\" — did you mean \"Expect0\"?"},
        {"leading zero", std::string(PORT) + "[Login]\nExpect00=login:\n", 4, Severity::Warning,
         "never read: the dialer forms Expect%i without leading zeros — did you mean \"Expect0\"?"},
        {"key twice", std::string(PORT) + "[Modem]\nInit=ATZ\nInit=AT&F\n", 5, Severity::Warning,
         "key \"Init\" given twice; the first (line 4) wins"},
        {"section twice", std::string(PORT) + "[Modem]\n[comm]\nSpeed=9600\n", 4, Severity::Warning,
         "section [comm] given again (first at line 1)"},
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
        {"dial cut", std::string(PORT) + "[Modem]\nDial=ATDT\n[Host]\nPhone=0049-30-1234-5678\n", 6,
         Severity::Warning, "the dialer dials \"ATDT0049-30-1234-56\""},
        {"wraps", std::string(PORT) + "CtsTimeout=70000\n", 3, Severity::Warning,
         "CtsTimeout=70000 does not fit in 16 bits; it wraps and the dialer uses 4464"},
        {"speed wraps to another", std::string(PORT) + "Speed=75136\n", 3, Severity::Warning,
         "Speed=75136 does not fit in 16 bits; it wraps and the dialer uses 9600"},
        {"no such speed", std::string(PORT) + "Speed=0\n", 3, Severity::Error,
         "Speed=0 reads as 0, which is no line speed the port takes"},
        {"signed wraps", std::string(PORT) + "[Modem]\nMaxRetry=40000\n", 4, Severity::Warning,
         "the dialer uses -25536"},
        {"not a number", std::string(PORT) + "[Modem]\nDial timeout=sixty\n", 4, Severity::Warning,
         "Dial timeout=sixty is not a number; the dialer uses 0"},
        {"not a plain number", std::string(PORT) + "[Modem]\nMaxRetry=5 times\n", 4,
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
        {"secret never read",
         std::string(PORT) + "[Login]\nExpect0=login:\nRespond0=guest\nSecret0=0\n", 6,
         Severity::Warning, "Secret0 is never read"},
        {"program gap", std::string(PORT) + "[Execute]\nProgram0=true\nProgram2=true\n", 5,
         Severity::Warning, "Program2 is never started: the list ends at Program1"},
        {"program not on PATH",
         std::string(PORT) + "[Execute]\nProgram0=velmora-no-such-program -x\n", 4, Severity::Error,
         "\"velmora-no-such-program\" is not found on PATH"},
        {"unterminated quote", std::string(PORT) + "[Execute]\nProgram0=true \"two words\n", 4,
         Severity::Error, "unterminated quote"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.text);
        std::vector<Finding> found = Findings();
        ASSERT_EQ(found.size(), 1u) << (found.empty() ? ""
                                                      : check::Format("f", found[0]) + " / " +
                                                            check::Format("f", found.back()));
        EXPECT_EQ(found[0].line, c.line);
        EXPECT_EQ(found[0].severity, c.severity);
        EXPECT_NE(found[0].text.find(c.says), std::string::npos) << found[0].text;
        EXPECT_EQ(check::ExitStatus(found), c.severity == Severity::Error ? 1 : 2);
    }
}

TEST_F(CheckTest, AMissingFileIsAnError) {
    std::vector<Finding> found = check::Check(dir_ + "/nothing.ini", env_);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].line, 0);
    EXPECT_EQ(found[0].severity, Severity::Error);
}

TEST_F(CheckTest, APortHeldByAnotherProgramIsNamed) {
    Write(PORT);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = ::fork();
    if (holder == 0) {
        int fd = ::open(ptyName_, O_RDWR | O_NOCTTY);
        (void)!::write(ready[1], "x", 1);
        ::pause();
        _exit(fd >= 0 ? 0 : 1);
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    std::vector<Finding> found = Findings();
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].severity, Severity::Warning);
    EXPECT_NE(found[0].text.find("is held by"), std::string::npos) << found[0].text;
    EXPECT_NE(found[0].text.find("(pid " + std::to_string(holder) + ")"), std::string::npos);
}

TEST_F(CheckTest, APortThisUserMayNotOpenIsAnError) {
    Write(PORT);
    ::fchmod(slave_, 0600);
    EXPECT_TRUE(AsNobody([&] {
        std::vector<Finding> found = Findings();
        return found.size() == 1 && found[0].severity == Severity::Error &&
               found[0].text.find("cannot be opened for reading and writing") != std::string::npos;
    }));
}

TEST_F(CheckTest, TheProgramReportsLikeACompilerWithItsExitStatus) {
    int status = -1;
    ::close(slave_);   // held by this test, the port would be busy for the program
    slave_ = -1;
    Write(std::string(PORT) + "[Login]\nExpcet0=login:\n");
    std::string out = Shell(std::string(VELMORA_CHECK_TOOL) + " '" + path_ + "'", status);
    EXPECT_EQ(status, 2);
    EXPECT_NE(
        out.find(path_ + ":4: warning: unknown key \"Expcet0\" — did you mean \"Expect0\"?\n"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(path_ + ":2: note: Port \"COM7\" is "), std::string::npos) << out;

    // Texts of the file reach the terminal with their control bytes spelt out.
    Write(std::string(PORT) + "[Login]\nEx\x1b[2Jpect0=login:\n");
    out = Shell(std::string(VELMORA_CHECK_TOOL) + " '" + path_ + "'", status);
    EXPECT_NE(out.find("unknown key \"Ex\\x1B[2Jpect0\""), std::string::npos) << out;

    Write("[Comm]\nPort=COM9\n");
    Shell(std::string(VELMORA_CHECK_TOOL) + " '" + path_ + "'", status);
    EXPECT_EQ(status, 1);
    Write(PORT);
    Shell(std::string(VELMORA_CHECK_TOOL) + " '" + path_ + "'", status);
    EXPECT_EQ(status, 0);
}

}   // namespace
