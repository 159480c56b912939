// The dialogue trace of whole calls in virtual time: the simulated build feeds the trace
// as the desktop build does, so a call's trace lines can be held to what happened, tick by
// tick, without a display.
#include <algorithm>

#include "platform/trace_marks.h"
#include "tests/sim/program_fixture.h"

namespace {

class TraceCallTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        trace_ = dir_ + "/trace.log";
        sim::TraceTo(trace_, AppTracedFields);
    }
    // The trace's lines, each "<virtual ms> <event> <details>".
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(Slurp(trace_));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    // The lines without their times.
    std::vector<std::string> Events() const {
        std::vector<std::string> events;
        for (const std::string& line : Lines()) events.push_back(line.substr(line.find(' ') + 1));
        return events;
    }
    // Each of `expected` is an event of the trace, in this order.
    void ExpectInOrder(const std::vector<std::string>& expected) const {
        std::vector<std::string> events = Events();
        auto at = events.begin();
        for (const std::string& want : expected) {
            auto found = std::find(at, events.end(), want);
            if (found == events.end()) {
                ADD_FAILURE() << "\"" << want << "\" not traced after \""
                              << (at == events.begin() ? "the start" : *(at - 1)) << "\"; trace:\n"
                              << Slurp(trace_);
                return;
            }
            at = found + 1;
        }
    }

    std::string trace_;
};

// The demo BBS does not echo. Its prompt after the masked user name and its refusal after
// the typed password are the lines that explain a failed login; they were once hidden as
// the masked answers' "echo".
TEST_F(TraceCallTest, TheDemoBbsWordsAfterMaskedAnswersAreShown) {
    StartDemo({"wrong", "secret"});
    QuitAt(60000);
    EXPECT_EQ(Run(), 0);
    ExpectInOrder({
        "start " + path_,
        "open COM1 (simulated)",
        "settings 19200 bit/s, 8N1, RTS/CTS, XON/XOFF out",
        "status Detecting modem...",
        "sent ATZ",
        "status Dialing...",
        "sent ATDT555-1234",
        "received \\r\\nCONNECT 33600\\r\\n\\r\\nVelmora BBS node 1\\r\\n\\r\\nlogin: ",
        "status Connected!",
        "status Running script - step 1",
        "sent ***",   // guest: Secret0 is missing, so the file's answer is masked
        "received Password: ",
        "status Running script - step 2",
        "sent ***",   // the typed password
        "received Login incorrect\\r\\nlogin: ",
        "sent ***",
        "received Password: ",
        "sent ***",
        "received Welcome to Velmora BBS\\r\\n",
        "status Executing programs.",
        "close COM1 (simulated)",
        "status Hanging up...",
        "open COM1 (simulated)",
        "sent +++",
        "sent ATH",
        "close COM1 (simulated)",
        "trace end",
    });
    std::string text = Slurp(trace_);
    for (const char* answer : {"guest", "wrong", "secret"})
        EXPECT_EQ(text.find(answer), std::string::npos) << answer << " in\n" << text;
    // In virtual time: the first tick, 500 ms after the window opened at 0.
    std::vector<std::string> lines = Lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "500 status Detecting modem..."), lines.end())
        << text;
}

// A host that echoes, its echo coming in pieces and with its next words in the same read:
// the echo is hidden, the words shown.
TEST_F(TraceCallTest, AnEchoingHostsEchoIsHiddenAndItsWordsShown) {
    WriteSession(
        "[Comm]\nPort=COM1\n[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n"
        "[Login]\nExpect0=login:\nRespond0=guest\nExpect1=Password:\nWrong1=incorrect\n"
        "Expect2=$\n");
    AnswerUsualDialogue(*modem_);
    modem_->SendAt(5000, "login: ");
    modem_->SendAt(5100, "gu");
    modem_->SendAt(5200, "est\r\nPassword: ");
    modem_->On("hunter22", "hunter22\r\nLogin incorrect\r\nlogin: ", 100, 1);
    sim::OnDialogOpen([](HWND dialog, const std::string& name) {
        if (name != "#2") return;
        sim::At(sim::Now() + 500, [dialog] {
            sim::TypeText(dialog, IDC_ANSWER, "hunter22");
            sim::PressButton(dialog, IDOK);
        });
    });
    QuitAt(20000);
    Run();
    ExpectInOrder({
        "sent ***",
        "received ***\\r\\nPassword: ",
        "sent ***",
        "received ***\\r\\nLogin incorrect\\r\\nlogin: ",
    });
    std::string text = Slurp(trace_);
    EXPECT_EQ(text.find("hunter22"), std::string::npos) << text;
    EXPECT_EQ(text.find("gu"), std::string::npos) << text;
}

// The settings line gives the rate Speed stands for: before, the simulated build traced
// the 49664 left of 115200 in the 16-bit key.
TEST_F(TraceCallTest, TheSettingsLineGivesTheRateAboveSixteenBits) {
    WriteSession(
        "[Comm]\nPort=COM1\nSpeed=115200\n[Modem]\nInit=AT&F\nOK=OK\n[Host]\n"
        "Phone=5551234\n");
    AnswerUsualDialogue(*modem_);
    QuitAt(5000);
    Run();
    ExpectInOrder({"open COM1 (simulated)", "settings 115200 bit/s, 8N1, RTS/CTS, XON/XOFF out"});
}

}   // namespace
