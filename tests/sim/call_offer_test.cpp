// The call offered on the bus, from the dialer itself: its state follows the call from the
// wake to the end, the bus's Quit is the status window's own Quit command (the same bytes
// at the same moments), the hand-over tells once that the call stands, with the host's
// last words (a refusal the script could not tell), never with what the user typed, and a
// program that fails at once is named by its key.
#include <functional>
#include <string>
#include <vector>

#include "tests/common/case_name.h"
#include "tests/sim/program_fixture.h"

namespace {

const std::string SESSION =
    "[Modem]\nInit=AT&F\nOK=OK\nMaxRetry=2\n[Host]\nName=Velmora BBS\nPhone=5551234\n";

// The values one property was offered, in order.
std::vector<std::string> OfferedValues(const char* property) {
    std::vector<std::string> values;
    for (const auto& r : sim::Records())
        if (r.kind == sim::Rec::Offered && r.text == property) values.push_back(r.detail);
    return values;
}

std::vector<std::string> Bodies(sim::Rec kind) {
    std::vector<std::string> bodies;
    for (const auto& r : sim::Records())
        if (r.kind == kind) bodies.push_back(r.text);
    return bodies;
}

class CallOffer : public ProgramTest {};

TEST_F(CallOffer, FollowsTheCallFromTheWakeToTheEnd) {
    WriteSession(SESSION + "[Login]\nExpect0=login:\nRespond0=guest\n[Execute]\nProgram0=xterm\n");
    AnswerReset(*modem_);
    modem_->On("ATDT5551234", "\r\nBUSY\r\n", 100, 1);
    modem_->On("ATDT5551234", "\r\nCONNECT 33600\r\nlogin: ");
    sim::At(20000, [] { EXPECT_TRUE(sim::QuitOverBus()); });
    Run();
    EXPECT_EQ(OfferedValues("State"),
              (std::vector<std::string>{"waking", "initialising", "dialling", "connected",
                                        "logging-in", "programs", "hanging-up", "ended"}));
    // The dial's retries as the window shows them: the limit, one less after BUSY.
    EXPECT_EQ(OfferedValues("RetriesLeft"), (std::vector<std::string>{"-1", "2", "1", "-1"}));
    EXPECT_EQ(OfferedValues("Step"), (std::vector<std::string>{"0", "1", "0"}));
    EXPECT_EQ(sim::Offer("Host"), "Velmora BBS");
    EXPECT_EQ(sim::Offer("Number"), "5551234");
    EXPECT_EQ(sim::Offer("Session"), path_);
    // One offer per second of the call clock, as the title counts it.
    const std::vector<std::string> seconds = OfferedValues("CallSeconds");
    ASSERT_GE(seconds.size(), 10u);
    for (size_t i = 0; i < seconds.size(); ++i) EXPECT_EQ(seconds[i], std::to_string(i + 1));
    EXPECT_EQ(sim::Offer("CallSeconds"),
              std::to_string(Stats.CallTime.seconds + 60 * Stats.CallTime.minutes));
}

// The bus's Quit and the button's: the hang-up's bytes at the same moments, the same
// status texts, the same end.
struct QuitCase {
    const char* what;
    bool overBus;
};
const QuitCase QUIT_CASES[] = {{"button", false}, {"bus", true}};
// A row as its what, also where ctest lists it, rather than its bytes.
void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.what; }

class QuitGiven : public ProgramTest, public testing::WithParamInterface<QuitCase> {};

TEST_P(QuitGiven, HangsUpWithTheButtonsBytesTextsAndTimes) {
    WriteSession(SESSION + "[Execute]\nProgram0=xterm\n");
    AnswerUsualDialogue(*modem_);
    modem_->On("ATH", "\r\nOK\r\n");
    const bool overBus = GetParam().overBus;
    sim::At(10000, [overBus] {
        HWND w = sim::FindDialog("#1");
        if (overBus)
            EXPECT_TRUE(sim::QuitOverBus());
        else
            sim::PressButton(w, IDC_QUIT);
    });
    Run();
    std::vector<std::string> after;
    for (const auto& r : sim::Records()) {
        if (r.time < 10000) continue;
        if (r.kind == sim::Rec::Sent || (r.kind == sim::Rec::Field && r.id == IDC_STATUS))
            after.push_back(std::to_string(r.time) + " " + r.text);
    }
    EXPECT_EQ(after, (std::vector<std::string>{"10500 Hanging up...", "10500 +++", "14000 ATH",
                                               "14000 \r\n", "14000 +++ATH", "14000 \r\n"}));
    EXPECT_EQ(sim::ExitStatus(), 0);
}
INSTANTIATE_TEST_SUITE_P(CallOffer, QuitGiven, testing::ValuesIn(QUIT_CASES), CaseName<QuitCase>);

// Where the window says "Hang up failed!", the bus says hang-up-failed; a Quit that then
// gets the port hangs up and ends as any.
struct HangUpFailedCase {
    const char* what;
    const char* login;               // the [Login] section's lines
    std::function<void()> failure;   // at 5 s, a call standing since 3 s
    int64_t quitMs;                  // when the user quits
};
const HangUpFailedCase HANG_UP_FAILED_CASES[] = {
    {"the port cannot be had after the hand over", "", [] { sim::SetPortOpenFails("COM1", true); },
     6000},
    {"the line goes away in the script", "Expect0=Never sent\n", [] { sim::DropLine("COM1"); }, 0},
};
void PrintTo(const HangUpFailedCase& c, std::ostream* os) { *os << c.what; }

class HangUpFailed : public ProgramTest, public testing::WithParamInterface<HangUpFailedCase> {};

TEST_P(HangUpFailed, IsOfferedAsTheWindowShowsIt) {
    const HangUpFailedCase& c = GetParam();
    WriteSession(SESSION + "[Login]\n" + c.login);
    AnswerUsualDialogue(*modem_);
    sim::At(5000, c.failure);
    if (c.quitMs > 0) QuitAt(c.quitMs);
    std::string offeredThen;
    sim::At(8000, [&] {
        offeredThen = sim::Offer("State");
        EXPECT_EQ(sim::FieldText(sim::FindDialog("#1"), IDC_STATUS), "Hang up failed!");
        sim::SetPortOpenFails("COM1", false);
        sim::RequestClose(sim::FindDialog("#1"));
    });
    Run();
    EXPECT_EQ(offeredThen, "hang-up-failed");
    EXPECT_EQ(sim::Offer("State"), "ended");
}
INSTANTIATE_TEST_SUITE_P(CallOffer, HangUpFailed, testing::ValuesIn(HANG_UP_FAILED_CASES),
                         CaseName<HangUpFailedCase>);

TEST_F(CallOffer, QuitIsRefusedWhileThePromptWaitsAsTheButtonIs) {
    WriteSession(SESSION + "[Login]\nExpect0=Password:\n");
    AnswerReset(*modem_);
    modem_->On("ATDT5551234", "\r\nCONNECT 33600\r\nPassword: ");
    bool refused = false;
    int16_t stateAfter = -1;
    sim::OnDialogOpen([&](HWND dialog, const std::string& name) {
        if (name != "#2") return;
        sim::At(sim::Now() + 1000, [&, dialog] {
            refused = !sim::QuitOverBus();
            stateAfter = Sequencer.CallState;
            sim::TypeText(dialog, IDC_ANSWER, "hunter22");
            sim::PressButton(dialog, IDOK);
        });
    });
    sim::At(15000, [] { EXPECT_TRUE(sim::QuitOverBus()); });
    Run();
    EXPECT_TRUE(refused);
    EXPECT_EQ(stateAfter, 3);
    EXPECT_EQ(OfferedValues("State").back(), "ended");
}

// What the host sends after the typed password, and the last words the hand-over offers
// and tells. The typed answer is "hunter22".
struct LastWordsCase {
    const char* what;
    const char* hostSends;
    const char* lastWords;
};
const LastWordsCase LAST_WORDS_CASES[] = {
    {"a refusal", "\r\nLogin incorrect\r\n", "Login incorrect"},
    {"a refusal and the prompt again", "\r\nLogin incorrect\r\nlogin: ", "Login incorrect"},
    {"the echo of the password", "hunter22\r\n", "********"},
    {"the echo within a refusal", "Bad password hunter22, try again\r\n",
     "Bad password ********, try again"},
    {"colours and a bell", "\x1b[1;31mAccess denied\x1b[0m\x07\r\n", "Access denied"},
    {"a typing mistake taken back", "Welcomf\be\r\n", "Welcome"},
    {"nothing after the prompt", "", "Password:"},
};

void PrintTo(const LastWordsCase& c, std::ostream* os) { *os << c.what; }

class LastWords : public ProgramTest, public testing::WithParamInterface<LastWordsCase> {};

TEST_P(LastWords, AreOfferedAndToldAtTheHandOverWithoutTheSecret) {
    const LastWordsCase& c = GetParam();
    WriteSession(SESSION + "[Login]\nExpect0=Password:\n[Execute]\nProgram0=xterm\n");
    AnswerReset(*modem_);
    modem_->On("ATDT5551234", "\r\nCONNECT 33600\r\nPassword: ");
    if (c.hostSends[0] != '\0') modem_->On("hunter22", c.hostSends, 100);
    sim::OnDialogOpen([](HWND dialog, const std::string& name) {
        if (name != "#2") return;
        sim::At(sim::Now() + 1000, [dialog] {
            sim::TypeText(dialog, IDC_ANSWER, "hunter22");
            sim::PressButton(dialog, IDOK);
        });
    });
    QuitAt(15000);
    Run();
    EXPECT_EQ(sim::Offer("LastWords"), c.lastWords);
    EXPECT_EQ(Bodies(sim::Rec::CallStands),
              std::vector<std::string>{std::string("Connected to Velmora BBS: the call is up\n"
                                                   "the host's last words: ") +
                                       c.lastWords});
}
INSTANTIATE_TEST_SUITE_P(CallOffer, LastWords, testing::ValuesIn(LAST_WORDS_CASES),
                         CaseName<LastWordsCase>);

TEST_F(CallOffer, HandOverWithoutHostTextsSaysTheCallStandsAlone) {
    WriteSession("[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n");
    AnswerUsualDialogue(*modem_);
    QuitAt(10000);
    Run();
    EXPECT_EQ(Bodies(sim::Rec::CallStands),
              std::vector<std::string>{"Connected to 5551234: the call is up"});
    EXPECT_EQ(sim::Offer("LastWords"), "");
}

TEST_F(CallOffer, ProgramThatFailsAtOnceIsNamedByItsKey) {
    // Program0 cannot be started; Program1 and Program2 are, and Program2 fails at once.
    WriteSession(SESSION +
                 "[Execute]\nProgram0=nosuch\nProgram1=pppd call velmora\nProgram2=xterm -e "
                 "picocom /dev/ttyS0\n");
    sim::SetProgramMissing("nosuch");
    AnswerUsualDialogue(*modem_);
    sim::At(5000, [] { sim::FailStartedProgram(1, "exited with status 1"); });
    QuitAt(10000);
    Run();
    EXPECT_EQ(sim::Offer("ProgramFailures"), "Program2: exited with status 1");
    const std::vector<std::string> told = Bodies(sim::Rec::Notified);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1],
              "Program2 in [Execute] failed at once: it exited with status 1 within 5 s of its "
              "start — run its line in a terminal to see why");
}

}   // namespace
