// The sequencer's tick and the modem dialogue, tick by tick, as the whole program.
#include "tests/common/case_name.h"
#include "tests/common/standard_error.h"
#include "tests/sim/program_fixture.h"

namespace {

// The usual session, with more keys for its "Modem" section.
std::string Usual(const std::string& modemKeys = "") {
    return "[Modem]\nInit=AT&F\nOK=OK\n" + modemKeys + "[Host]\nName=Velmora BBS\nPhone=5551234\n";
}
const std::string USUAL_SESSION = Usual();

class DialTest : public ProgramTest {
protected:
    int CountSent(const std::string& what) const {
        int n = 0;
        for (const auto& r : Of(sim::Rec::Sent))
            if (r.text == what) ++n;
        return n;
    }
};

TEST_F(DialTest, CallWithoutTroubleThroughLaunchAndHangUp) {
    WriteSession(USUAL_SESSION);
    AnswerUsualDialogue(*modem_);
    QuitAt(6000);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());

    ExpectTicks({
        {1, "ATZ\r\n", "Detecting modem...", "2", "N/A"},
        {2, "", "Detecting modem...", "N/A", "N/A"},
        {3, "AT&F\r\n", "Initializing modem...", "2", "N/A"},
        // The answer to ATZ, still queued, holds the OK text.
        {4, "", "Initializing modem...", "N/A", "N/A"},
        {5, "ATDT5551234\r\n", "Dialing...", "60", "10"},
        {6, "", "Connected!", "N/A", "10"},
        {7, "", "Running script - step 1", "N/A", "N/A"},
        // "0" from the launch's tick, then "N/A" from the Quit command at 6 s.
        {8, "", "Executing programs.", "N/A", "N/A"},
        // Quit at 6 s restarts the tick; the hang-up reopens the port and escapes.
        {9, "+++", "Hanging up...", "3", "N/A"},
        {10, "", "Hanging up...", "3", "N/A"},
        {15, "", "Hanging up...", "0", "N/A"},
        {16, "ATH\r\n+++ATH\r\n", "Hanging up...", "0", "N/A"},
    });
    EXPECT_EQ(FieldWrites(1, IDC_TIMEOUT), (std::vector<std::string>{"0", "2"}));
    EXPECT_EQ(FieldWrites(2, IDC_TIMEOUT), (std::vector<std::string>{"2", "N/A"}));
    EXPECT_EQ(FieldWrites(5, IDC_TIMEOUT), (std::vector<std::string>{"0", "60"}));
    EXPECT_EQ(FieldWrites(8, IDC_TIMEOUT), (std::vector<std::string>{"0", "N/A"}));
    std::vector<std::string> pause;
    for (int t = 10; t <= 16; ++t) pause.push_back(FieldWrites(t, IDC_TIMEOUT).at(0));
    EXPECT_EQ(pause, (std::vector<std::string>{"3", "2", "2", "1", "1", "0", "0"}));
    // Nothing before the first tick but the statistics.
    EXPECT_TRUE(FieldWrites(0, IDC_TIMEOUT).empty());
    EXPECT_EQ(sim::OpenCount("COM1"), 2);
    EXPECT_EQ(Of(sim::Rec::Minimised).size(), 1u);
    EXPECT_EQ(Modem.Connected, 1);
    // The escape and the hang-up command are 3.5 s apart.
    EXPECT_EQ(TickTime(16) - TickTime(9), 3500);
}

TEST_F(DialTest, OkTextSplitOverTwoTicksMatchesAfterTheInitGoesOutAgain) {
    WriteSession("[Modem]\nInit=AT&F\nOK=READY\n[Host]\nPhone=5551234\n");
    modem_->On("ATZ", "\r\nOK\r\n");
    modem_->On("AT&F", "\r\nREA", 100, 1);
    modem_->SendAt(2100, "DY\r\n");
    QuitAt(3700);
    Run();
    EXPECT_EQ(Row(4).status, "Initializing modem...");
    EXPECT_EQ(Row(5).sent, "AT&F\r\n");
    EXPECT_EQ(Row(6).timeout, "N/A");
    EXPECT_EQ(Row(7).sent, "ATDT5551234\r\n");
    EXPECT_EQ(Row(7).status, "Dialing...");
}

TEST_F(DialTest, EmptyOkTextRepeatsTheInitWithoutEnd) {
    WriteSession("[Modem]\nInit=AT&F\n");
    AnswerReset(*modem_);
    QuitAt(TickTime(40) + 100);
    Run();
    EXPECT_EQ(CountSent("AT&F"),
              19);   // ticks 3, 5, ..., 39: every look at input is followed by a resend
    EXPECT_EQ(CountSent("ATDT"), 0);
    EXPECT_EQ(Row(41).status, "Hanging up...");
}

TEST_F(DialTest, EmptyInitSendsLineEndAlone) {
    WriteSession("[Modem]\nOK=OK\n");
    modem_->On("ATZ", "\r\nOK\r\n");
    QuitAt(2200);
    Run();
    EXPECT_EQ(Row(3).sent, "\r\n");
}

struct DialCase {
    const char* what;
    std::string dial;
    std::string phone;
    std::string sent;
};
const DialCase DIAL_CASES[] = {
    {"the default prefix without a number", "", "", "ATDT\r\n"},
    {"a long number cut after the prefix", "", "12345678901234567890", "ATDT123456789012345\r\n"},
    {"a prefix of nineteen leaves no room for the number", "Dial=ATDT1234567890ABCDE\n", "555",
     "ATDT1234567890ABCDE\r\n"},
    {"a pulse prefix and a number with a pause", "Dial=ATDP\n", "9,5551234", "ATDP9,5551234\r\n"},
};
class DialCommand : public DialTest, public testing::WithParamInterface<DialCase> {};

TEST_P(DialCommand, IsPrefixAndNumberCutToNineteen) {
    const DialCase& c = GetParam();
    SCOPED_TRACE(c.dial + "/" + c.phone);
    WriteSession("[Modem]\nOK=OK\n" + c.dial + "[Host]\nPhone=" + c.phone + "\n");
    modem_->On("ATZ", "\r\nOK\r\n");
    QuitAt(2800);
    Run();
    EXPECT_EQ(Row(5).sent, c.sent);
}
INSTANTIATE_TEST_SUITE_P(Table, DialCommand, testing::ValuesIn(DIAL_CASES), CaseName<DialCase>);

TEST_F(DialTest, DialTimeoutZeroDialsOnEveryTickAndNeverLooksAtAnswers) {
    WriteSession(Usual("Dial timeout=0\n"));
    AnswerUsualDialogue(*modem_);
    QuitAt(TickTime(10) + 100);
    Run();
    for (int t = 5; t <= 10; ++t) {
        EXPECT_EQ(Row(t).sent, "ATDT5551234\r\n") << t;
        EXPECT_EQ(Row(t).status, "Dialing...") << t;
        EXPECT_EQ(Row(t).timeout, "N/A") << t;
    }
    EXPECT_EQ(Modem.Connected, 0);
}

TEST_F(DialTest, DialTimeoutThatDoesNotFitTheCountdownIsHeldToTheLongest) {
    WriteSession(Usual("Dial timeout=20000\n"));
    AnswerReset(*modem_);
    QuitAt(TickTime(6) + 100);
    Run();
    EXPECT_EQ(Row(5).timeout, "16383");
    EXPECT_EQ(FieldWrites(6, IDC_TIMEOUT).at(0), "16383");
    EXPECT_EQ(Row(7).status, "Hanging up...");
}

TEST_F(DialTest, LargeNegativeDialTimeoutStaysWithoutCountdown) {
    WriteSession(Usual("Dial timeout=-20000\n"));
    AnswerReset(*modem_);
    QuitAt(TickTime(40) + 100);
    Run();
    EXPECT_EQ(CountSent("ATDT5551234"), 1);
    EXPECT_EQ(Row(40).timeout, "N/A");
}

TEST_F(DialTest, BusyLineRedialsTenTimesThenHangsUpAfterTheEleventhBusy) {
    WriteSession(USUAL_SESSION);
    AnswerReset(*modem_);
    modem_->On("ATDT5551234", "\r\nBUSY\r\n");
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    ExpectTicks({
        {5, "ATDT5551234\r\n", "Dialing...", "60", "10"},
        {6, "", "BUSY", "1", "9"},
        {7, "", "BUSY", "1", "9"},
        {8, "", "BUSY", "0", "9"},
        {9, "ATDT5551234\r\n", "Dialing...", "60", "9"},
        {10, "", "BUSY", "1", "8"},
        {45, "ATDT5551234\r\n", "Dialing...", "60", "0"},
        // The eleventh BUSY gives the Quit command inside the tick: "N/A" overrides "1".
        {46, "", "BUSY", "N/A", "N/A"},
        {47, "  \r\n+++ATH\r\n", "Hanging up...", "0", "N/A"},
    });
    EXPECT_EQ(CountSent("ATDT5551234"), 11);
    EXPECT_EQ(FieldWrites(46, IDC_TIMEOUT), (std::vector<std::string>{"60", "1", "N/A"}));
    EXPECT_EQ(sim::TickCount(), 47);
}

class DefaultFailureText : public DialTest, public testing::WithParamInterface<const char*> {};

TEST_P(DefaultFailureText, IsRecognisedAndShown) {
    const std::string failure = GetParam();
    SCOPED_TRACE(failure);
    WriteSession(USUAL_SESSION);
    AnswerReset(*modem_);
    modem_->On("ATDT5551234", "\r\n" + failure + "\r\n", 100, 1);
    QuitAt(TickTime(7) + 100);
    Run();
    EXPECT_EQ(Row(6).status, failure);
    EXPECT_EQ(Row(6).retries, "9");
}
INSTANTIATE_TEST_SUITE_P(Table, DefaultFailureText,
                         testing::Values("BUSY", "NO DIAL TONE", "NO CARRIER", "ERROR"),
                         CaseName<const char*>);

TEST_F(DialTest, FailureTextsOfTheSessionAreShownAndMaxRetryZeroQuitsOnTheFirst) {
    WriteSession(Usual("MaxRetry=0\nNo carrier=NO ANSWER\n"));
    AnswerReset(*modem_);
    modem_->On("ATDT5551234", "\r\nNO ANSWER\r\n");
    Run();
    EXPECT_EQ(Row(5).retries, "0");
    EXPECT_EQ(Row(6).status, "NO ANSWER");
    EXPECT_EQ(Row(6).retries, "N/A");
    EXPECT_EQ(Row(7).sent, "  \r\n+++ATH\r\n");
    EXPECT_EQ(CountSent("ATDT5551234"), 1);
}

TEST_F(DialTest, RetryLimitsBelowZeroGiveUpOnTheFirstFailureAsZeroDoes) {
    // Before, MaxRetry=-32768 went one down to 32767 and the dialer redialled 32768 times.
    for (const char* limit : {"-1", "-32768"}) {
        SCOPED_TRACE(limit);
        Restart();
        WriteSession(Usual(std::string("MaxRetry=") + limit + "\n"));
        AnswerReset(*modem_);
        modem_->On("ATDT5551234", "\r\nBUSY\r\n");
        testing::internal::CaptureStderr();
        Run();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "velmora-dialer: gave up after 1 dial: BUSY\n");
        EXPECT_EQ(Row(5).retries, "N/A");
        EXPECT_EQ(Row(6).status, "BUSY");
        EXPECT_EQ(Row(7).sent, "  \r\n+++ATH\r\n");
        EXPECT_EQ(CountSent("ATDT5551234"), 1);
        EXPECT_EQ(sim::ExitStatus(), 1);
    }
}

TEST_F(DialTest, DialTimeoutWithoutAnswerRedialsWithoutCostingARetry) {
    WriteSession(Usual("Dial timeout=2\n"));
    AnswerReset(*modem_);
    QuitAt(TickTime(16) + 100);
    Run();
    EXPECT_EQ(Row(10).sent, "ATDT5551234\r\n");   // 5 + 2 * 2 + 1
    EXPECT_EQ(Row(15).sent, "ATDT5551234\r\n");
    EXPECT_EQ(Row(15).retries, "10");
}

TEST_F(DialTest, QuitBeforeTheConnectionEndsTheAttemptWithTwoSpaces) {
    WriteSession(USUAL_SESSION);
    AnswerReset(*modem_);
    QuitAt(2700);
    QuitAt(2800);   // a second Quit before the tick changes nothing
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(Row(5).timeout, "N/A");
    EXPECT_EQ(FieldWrites(5, IDC_TIMEOUT), (std::vector<std::string>{"0", "60", "N/A", "N/A"}));
    ExpectTicks({{6, "  \r\n+++ATH\r\n", "Hanging up...", "0", "N/A"}});
    EXPECT_EQ(sim::TickCount(), 6);
    EXPECT_FALSE(sim::PortIsOpen("COM1"));
}

TEST_F(DialTest, QuitDuringTheEscapePauseSendsTheHangUpAtOnce) {
    WriteSession(USUAL_SESSION);
    AnswerUsualDialogue(*modem_);
    QuitAt(6000);
    QuitAt(7600);   // the tick restarted at 6 s: tick 9 at 6.5 s, tick 11 at 7.5 s
    Run();
    EXPECT_EQ(Row(9).sent, "+++");
    EXPECT_EQ(Row(12).sent, "ATH\r\n+++ATH\r\n");
    EXPECT_EQ(sim::TickCount(), 12);
}

TEST_F(DialTest, HangUpInputIsLeftUnread) {
    WriteSession(USUAL_SESSION);
    AnswerUsualDialogue(*modem_);
    modem_->SendAt(7050, "\r\nNO CARRIER\r\n");   // after tick 10 of the hang-up
    QuitAt(6000);
    sim::At(7100, [] { EXPECT_TRUE(InputWaiting()); });
    Run();
    EXPECT_EQ(Row(11).status, "Hanging up...");
    EXPECT_EQ(Row(16).sent, "ATH\r\n+++ATH\r\n");
}

TEST_F(DialTest, PortThatCannotBeReopenedAtHangUpStopsTheTickUntilTheNextQuit) {
    WriteSession(USUAL_SESSION);
    AnswerUsualDialogue(*modem_);
    sim::At(5000, [] { sim::SetPortOpenFails("COM1", true); });
    QuitAt(6000);
    sim::At(9000, [] { sim::SetPortOpenFails("COM1", false); });
    QuitAt(12000);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    // At 6.5 s: the box, then the failure text, then the tick stops.
    std::vector<std::string> afterBox;
    bool boxSeen = false;
    for (const auto& r : sim::Records()) {
        if (r.kind == sim::Rec::MessageBox) {
            EXPECT_EQ(r.text, "Failed to initialize port!");
            EXPECT_EQ(r.time, 6500);
            boxSeen = true;
        } else if (boxSeen && afterBox.size() < 2 &&
                   (r.kind == sim::Rec::Field || r.kind == sim::Rec::TimerKill)) {
            afterBox.push_back(r.kind == sim::Rec::TimerKill ? "kill " + std::to_string(r.id)
                                                             : r.text);
        }
    }
    EXPECT_EQ(afterBox, (std::vector<std::string>{"Hang up failed!", "kill 1"}));
    EXPECT_EQ(Of(sim::Rec::MessageBox).size(), 1u);
    // Nothing ticks until the Quit at 12 s starts the hang-up over, from its first phase.
    std::vector<int64_t> sendTimes;
    for (const auto& r : Of(sim::Rec::Sent))
        if (r.text == "+++" || r.text == "ATH") sendTimes.push_back(r.time);
    EXPECT_EQ(sendTimes, (std::vector<int64_t>{12500, 16000}));
}

TEST_F(DialTest, TicksDuringTheFailedReopenBoxAreDroppedAndQuitThenHasNoLastingEffect) {
    WriteSession(USUAL_SESSION);
    AnswerUsualDialogue(*modem_);
    sim::SetMessageBoxDelay(2600);
    sim::At(5000, [] { sim::SetPortOpenFails("COM1", true); });
    QuitAt(6000);
    QuitAt(7100);   // while the box is open: the status window stays usable
    sim::At(12000, [] {
        EXPECT_EQ(Sequencer.CallState, 5);
        EXPECT_EQ(sim::FieldText(sim::FindDialog("#1"), IDC_STATUS), "Hang up failed!");
        sim::RequestClose(sim::FindDialog("#1"));
    });
    Run();
    EXPECT_FALSE(sim::TimedOut());
    // Ticks 10 to 14 arrived while the box was open and did nothing.
    // (tick 10's only write is the Quit command's "N/A", given just after it).
    EXPECT_EQ(FieldWrites(10, IDC_TIMEOUT), (std::vector<std::string>{"N/A"}));
    for (int t = 11; t <= 14; ++t) EXPECT_TRUE(FieldWrites(t, IDC_TIMEOUT).empty()) << t;
    EXPECT_EQ(Row(14).status, "Hang up failed!");
    int ticksAfterBox = 0;
    for (const auto& r : Of(sim::Rec::Field, IDC_TIMEOUT))
        if (r.time > 8600) ++ticksAfterBox;
    EXPECT_EQ(ticksAfterBox, 0);
}

// A call that an earlier run left up: carrier on before the first wake. DTR drops for one
// tick (the modem, AT&D2, hangs up and carrier goes off), comes back, and the wake goes on
// one tick later, with a note. Before, "ATZ" went to the host as data, and the modem never
// answered. A modem that holds carrier on (AT&C0) costs the same tick and gets no note; a
// port without modem lines, and a session that keeps DTR low, none.
struct FoundCallCase {
    const char* what;
    int16_t lines;   // -1: no modem lines
    bool carrierFollowsDtr;
    const char* comm;   // keys of [Comm]
    std::vector<std::string> dtr;
    int firstWake;   // the tick that sends "ATZ"
    bool noted;
};

class FoundCall : public ProgramTest, public testing::WithParamInterface<FoundCallCase> {};

TEST_P(FoundCall, IsEndedByADtrDropBeforeTheWake) {
    const FoundCallCase& c = GetParam();
    WriteSession(std::string("[Comm]\n") + c.comm + USUAL_SESSION);
    AnswerUsualDialogue(*modem_);
    sim::SetModemStatus("COM1", c.lines, c.carrierFollowsDtr);
    QuitAt(3000);
    std::string said = StandardErrorOf([&] { EXPECT_EQ(Run(), 0); });
    std::vector<std::string> dtr;
    for (const auto& r : Of(sim::Rec::ModemControl))
        if (r.tick <= c.firstWake) dtr.push_back(std::to_string(r.tick) + " " + r.text);
    EXPECT_EQ(dtr, c.dtr);
    EXPECT_EQ(Row(c.firstWake).sent, "ATZ\r\n");
    EXPECT_EQ(Row(1).status, "Detecting modem...");
    const std::string note =
        "velmora-dialer: carrier (DCD) was on at the start: the modem on COM1 (simulated) was "
        "still in a call that an earlier run or another program left up; it was ended by "
        "dropping DTR\n";
    EXPECT_EQ(said, c.noted ? note : "");
}

constexpr int16_t READY = MS_DSR_ON | MS_CTS_ON;
INSTANTIATE_TEST_SUITE_P(
    Table, FoundCall,
    testing::Values(
        FoundCallCase{
            "a call left up", READY | MS_RLSD_ON, true, "", {"1 CLRDTR", "2 SETDTR"}, 2, true},
        FoundCallCase{"carrier held on (AT&C0)",
                      READY | MS_RLSD_ON,
                      false,
                      "",
                      {"1 CLRDTR", "2 SETDTR"},
                      2,
                      false},
        FoundCallCase{"no carrier", READY, true, "", {}, 1, false},
        FoundCallCase{"no modem lines", -1, true, "", {}, 1, false},
        FoundCallCase{"DTR kept low by the session",
                      READY | MS_RLSD_ON,
                      true,
                      "fDtrDisable=1\n",
                      {},
                      1,
                      false}),
    CaseName<FoundCallCase>);

// A line that goes away during the call (the far end closed, an adapter unplugged, carrier
// lost): the next tick ends the call as a failed hang-up. Before, the status stayed
// "Running script - step 1", the clock ran on, the login step's 60 s note blamed the
// host. Now the box and standard error say why at once, the run fails (status 1), and the
// port is let go until the close takes it back for its hang-up; the call clock runs on to
// the close, which nothing else stops (a stop of it at the loss came between).
struct LostLineCase {
    const char* what;
    int16_t why;
    int64_t goneMs;
    std::string said;   // standard error, without the program's name
    int16_t seconds;    // of call time saved: the clock's, up to the close
};

class LostLine : public ProgramTest, public testing::WithParamInterface<LostLineCase> {};

TEST_P(LostLine, EndsTheCallAsAFailedHangUp) {
    const LostLineCase& c = GetParam();
    WriteSession(USUAL_SESSION + "[Login]\nExpect0=login:\n");
    AnswerUsualDialogue(*modem_);
    sim::At(c.goneMs, [&] { sim::DropLine("COM1", c.why); });
    int ticksBeforeClose = -1;
    std::string statusBeforeClose;
    sim::At(79900, [&] {
        ticksBeforeClose = sim::TickCount();
        statusBeforeClose = sim::FieldText(sim::FindDialog("#1"), IDC_STATUS);
    });
    sim::At(80000, [] { sim::RequestClose(sim::FindDialog("#1")); });
    const std::string said = StandardErrorOf([&] { EXPECT_EQ(Run(), 0); });
    EXPECT_EQ(sim::ExitStatus(), 1);
    EXPECT_EQ(said, "velmora-dialer: " + c.said + "\n");
    const std::vector<sim::Record> boxes = Of(sim::Rec::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.said);
    EXPECT_EQ(boxes[0].detail, "Trouble");
    // The tick after the loss: the status, and nothing more sent, nor any tick, until the
    // close, which takes the port back (the device is back) and hangs up as Quit does.
    const int ended = boxes[0].tick;
    EXPECT_EQ(Row(ended).status, "Hang up failed!");
    EXPECT_LE(TickTime(ended) - c.goneMs, 500);
    EXPECT_EQ(ticksBeforeClose, ended);
    EXPECT_EQ(statusBeforeClose, "Hang up failed!");
    std::string afterLoss;
    for (const auto& r : Of(sim::Rec::Sent)) {
        if (r.time < c.goneMs) continue;
        EXPECT_GE(r.time, 80000) << r.text;
        afterLoss += r.text;
    }
    EXPECT_EQ(afterLoss, "+++ATH\r\n+++ATH\r\n");
    EXPECT_FALSE(sim::PortIsOpen("COM1"));
    EXPECT_EQ(ReadInt("Total", "Minutes") * 60 + ReadInt("Total", "Seconds"), c.seconds);
    EXPECT_EQ(ReadInt("Total", "Calls"), 1);
}

// The call connects on tick 6 (3 s): its clock counts 4, 5 and 6 s; a loss at 6.2 s ends it
// on tick 13 (6.5 s), after 3 s of call time, and the clock counts on to the close at 80 s
// and through its hang-up, to 84 s.
INSTANTIATE_TEST_SUITE_P(
    Table, LostLine,
    testing::Values(
        LostLineCase{"the device hung up", LINE_HUNG_UP, 6200,
                     "The line on COM1 (simulated) went away after 00:00:03 of the call: the "
                     "device reported a hang-up. The modem may still be online: Quit tries the "
                     "hang-up again, and closing the window ends the run",
                     81},
        LostLineCase{"carrier lost", LINE_NO_CARRIER, 6200,
                     "The line on COM1 (simulated) went away after 00:00:03 of the call: carrier "
                     "(DCD) went off: the modem lost the call. The modem may still be online: "
                     "Quit tries the hang-up again, and closing the window ends the run",
                     81}),
    CaseName<LostLineCase>);

// Before the call, the same end, without call time; the Quit then ends the run on the
// port opened again (it is back), with the two spaces of an attempt that never connected.
TEST_F(DialTest, LineThatGoesAwayWhileDiallingEndsTheAttempt) {
    WriteSession(USUAL_SESSION);
    AnswerReset(*modem_);   // no answer to the dial
    sim::At(4000, [] { sim::DropLine("COM1"); });
    QuitAt(10000);
    const std::string said = StandardErrorOf([&] { EXPECT_EQ(Run(), 0); });
    EXPECT_EQ(sim::ExitStatus(), 1);
    EXPECT_EQ(said,
              "velmora-dialer: The line on COM1 (simulated) went away: the device reported a "
              "hang-up. Close the window to end the run\n");
    const std::vector<sim::Record> boxes = Of(sim::Rec::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Row(boxes[0].tick).status, "Hang up failed!");
    EXPECT_EQ(sim::OpenCount("COM1"), 2);
    std::string afterQuit;
    for (const auto& r : Of(sim::Rec::Sent))
        if (r.time >= 10000) afterQuit += r.text;
    EXPECT_EQ(afterQuit, "  \r\n+++ATH\r\n");
}

// The box that says the line went away waits for nobody: a signal's close while it is up
// takes the port back (here the device is back), hangs up through the ticks that follow,
// and ends the run, the box with it.
TEST_F(DialTest, SignalWhileTheLostLineBoxIsUpHangsUpAndEnds) {
    WriteSession(USUAL_SESSION + "[Login]\nExpect0=login:\n");
    AnswerUsualDialogue(*modem_);
    sim::SetMessageBoxDelay(600000);   // nobody there to press OK
    sim::At(6200, [] { sim::DropLine("COM1"); });
    sim::At(8000, [] { sim::SignalClose(sim::FindDialog("#1")); });
    StandardErrorOf([&] { EXPECT_EQ(Run(), 0); });
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_LE(sim::Now(), 13000);
    EXPECT_EQ(sim::ExitStatus(), 1);
    std::string afterSignal;
    for (const auto& r : Of(sim::Rec::Sent))
        if (r.time >= 8000) afterSignal += r.text;
    EXPECT_EQ(afterSignal, "+++ATH\r\n+++ATH\r\n");
    // The clock from the connect at 3 s to the close, after the hang-up's 3.5 s.
    EXPECT_EQ(ReadInt("Total", "Seconds"), 9);
}

}   // namespace
