// The close after the hand-over, and a close that a signal asks for. After the login
// script the port is the programs'; the close hangs the call up as Quit does when nothing
// holds the line, and leaves it to the program that does. A signal's close shows no box.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/common/case_name.h"
#include "tests/common/files.h"
#include "tests/common/held_lock.h"
#include "tests/common/standard_error.h"
#include "tests/sim/program_fixture.h"

namespace {

const std::string SESSION = "[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n";
constexpr int64_t CLOSE_MS = 10001;   // the call stands from 3 s, the programs from 3.5 s

struct HandOverCase {
    const char* what;
    const char* execute;   // the [Execute] section's lines
    bool programsEnd;      // the started programs have ended by the close
    const char* holder;    // another program that holds the port, or ""
    bool bySignal;         // SIGTERM rather than the window manager's close
    bool hangsUp;          // the close sends the escape and the hang-up
    const char* note;      // what standard error says, "" for nothing
};
const HandOverCase HAND_OVER_CASES[] = {
    {"no programs", "", false, "", false, true, ""},
    {"no programs, a signal", "", false, "", true, true, ""},
    {"a program that still runs", "Program0=pppd call velmora\n", false, "", false, false,
     "velmora-dialer: the call stays up on COM1: pppd (simulated), started from [Execute], "
     "still runs\n"},
    {"a program that still runs, a signal", "Program0=/usr/sbin/pppd call velmora\n", false, "",
     true, false,
     "velmora-dialer: the call stays up on COM1: pppd (simulated), started from [Execute], "
     "still runs\n"},
    {"every program ended", "Program0=pppd call velmora\nProgram1=xterm\n", true, "", false, true,
     ""},
    {"the port held by another program", "Program0=xterm -e picocom /dev/ttyS0\n", true,
     "picocom (pid 42)", false, false,
     "velmora-dialer: the call stays up on COM1: picocom (pid 42) holds the port\n"},
};

class HandOver : public ProgramTest, public testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOver, CloseHangsUpWhenNothingHoldsTheLine) {
    // Before, every close after the hand-over sent nothing: with no program left on the
    // line the modem stayed online, and the next run's ATZ went to the host as data.
    const HandOverCase& c = GetParam();
    WriteSession(SESSION + "[Execute]\n" + c.execute);
    AnswerUsualDialogue(*modem_);
    size_t linesAtClose = 0;
    sim::At(CLOSE_MS - 1, [&] {
        ASSERT_EQ(Sequencer.CallState, 4);
        ASSERT_FALSE(sim::PortIsOpen("COM1"));
        if (c.programsEnd) sim::EndStartedPrograms();
        if (c.holder[0] != '\0') sim::HoldPort("COM1", c.holder);
        linesAtClose = modem_->Lines().size();
    });
    sim::At(CLOSE_MS, [&] {
        HWND w = sim::FindDialog("#1");
        c.bySignal ? sim::SignalClose(w) : sim::RequestClose(w);
    });
    ::testing::internal::CaptureStderr();
    Run();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sim::ExitStatus(), 0);
    EXPECT_FALSE(sim::TimedOut());
    const std::vector<std::string> after(modem_->Lines().begin() + linesAtClose,
                                         modem_->Lines().end());
    if (c.hangsUp) {
        // Quit's hang-up: the escape on the first tick, half a second after the close,
        // the hang-up command when its 3 s have run out, then the close's own line, the
        // first look at the modem's answer (its OK came 100 ms after the command), and
        // the DTR drop.
        EXPECT_EQ(after, (std::vector<std::string>{"+++", "ATH", "+++ATH"}));
        auto end = Of(sim::Rec::DialogEnd);
        ASSERT_FALSE(end.empty());
        EXPECT_EQ(end.back().time, CLOSE_MS + 4000 + HANGUP_LOOK_MS);
        auto dtr = Of(sim::Rec::ModemControl);
        ASSERT_FALSE(dtr.empty());
        EXPECT_EQ(dtr.back().text, "CLRDTR");
        EXPECT_EQ(sim::OpenCount("COM1"), 2);
    } else {
        EXPECT_TRUE(after.empty());
        EXPECT_EQ(sim::OpenCount("COM1"), 1);
    }
    EXPECT_EQ(said, c.note);
    EXPECT_EQ(ReadInt("Total", "Calls"), 1);
}
INSTANTIATE_TEST_SUITE_P(Table, HandOver, testing::ValuesIn(HAND_OVER_CASES),
                         CaseName<HandOverCase>);

// The call is told to the user's other programs (a mark that the port searches honour)
// from the tick that sees the connect text until the hang-up has ended, through the
// hand-over, when the port is closed and the call stands all the same; an attempt that
// never connected is never marked.
struct MarkCase {
    const char* name;
    bool connects;
};
void PrintTo(const MarkCase& c, std::ostream* os) { *os << c.name; }
const MarkCase MARK_CASES[] = {{"CallHandedOverAndHungUp", true}, {"QuitBeforeTheConnect", false}};

class CallMark : public ProgramTest, public testing::WithParamInterface<MarkCase> {};

TEST_P(CallMark, StandsFromTheConnectUntilTheHangUpHasEnded) {
    const MarkCase& c = GetParam();
    WriteSession(SESSION + "[Execute]\n");
    if (c.connects)
        AnswerUsualDialogue(*modem_);
    else
        AnswerReset(*modem_);
    modem_->On("ATH", "\r\nOK\r\n");
    QuitAt(CLOSE_MS);
    Run();
    EXPECT_FALSE(sim::TimedOut());
    // Where each record stands in the run.
    const std::vector<sim::Record>& all = sim::Records();
    std::vector<size_t> marks, closes;
    size_t connected = all.size();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].kind == sim::Rec::CallMark) marks.push_back(i);
        if (all[i].kind == sim::Rec::PortClosed) closes.push_back(i);
        if (all[i].kind == sim::Rec::Field && all[i].id == IDC_STATUS &&
            all[i].text == "Connected!" && connected == all.size())
            connected = i;
    }
    if (!c.connects) {
        EXPECT_TRUE(marks.empty());
        return;
    }
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(all[marks[0]].text, "stands");
    EXPECT_EQ(all[marks[0]].tick, all[connected].tick);
    EXPECT_EQ(all[marks[1]].text, "ended");
    // The hand-over's close and the hang-up's final one both lie between.
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_LT(marks[0], closes[0]);
    EXPECT_GT(marks[1], closes[1]);
}
INSTANTIATE_TEST_SUITE_P(Table, CallMark, testing::ValuesIn(MARK_CASES),
                         [](const testing::TestParamInfo<MarkCase>& info) {
                             return std::string(info.param.name);
                         });

// After the hang-up command the close listens to the modem before it drops DTR: an OK or
// a NO CARRIER (as the session spells them), with carrier off where the port has modem
// lines, is a hang-up taken; anything else means the modem may still be online, which a
// note says, and the run has failed, so that the directory does not call it ended.
// Before, the close ended at once on the command, whatever the modem did, and the run
// ended with status 0 while the modem was still online.
struct HangupAnswerCase {
    const char* what;
    const char* answer;     // to the hang-up command; "" for none
    int16_t lines;          // the port's modem lines, from the connect on; -1 for none
    bool carrierAlwaysOn;   // AT&C0: carrier on from the start, which tells nothing
    const char* note;       // standard error; "" for nothing
    int64_t listenMs;       // from the hang-up command to the DTR drop and the dialog's end
};
constexpr int16_t READY = MS_DSR_ON | MS_CTS_ON;
const char* const NOT_ANSWERED =
    "velmora-dialer: the modem on COM1 (simulated) may still be online: it answered the "
    "hang-up command (ATH) with neither OK nor NO CARRIER; DTR is dropped, which ends the "
    "call on a modem set to AT&D2\n";
const char* const CARRIER_ON =
    "velmora-dialer: the modem on COM1 (simulated) may still be online: carrier (DCD) is still "
    "on after the hang-up command (ATH); DTR is dropped, which ends the call on a modem set to "
    "AT&D2\n";
const HangupAnswerCase HANGUP_ANSWER_CASES[] = {
    {"OK", "\r\nOK\r\n", -1, false, "", HANGUP_LOOK_MS},
    {"NO CARRIER", "\r\nNO CARRIER\r\n", -1, false, "", HANGUP_LOOK_MS},
    {"OK with carrier off", "\r\nOK\r\n", READY, false, "", HANGUP_LOOK_MS},
    {"no answer", "", -1, false, NOT_ANSWERED, HANGUP_LISTEN_MS},
    {"an answer that is no hang-up", "\r\nERROR\r\n", -1, false, NOT_ANSWERED, HANGUP_LISTEN_MS},
    {"OK with carrier still on", "\r\nOK\r\n", READY | MS_RLSD_ON, false, CARRIER_ON,
     HANGUP_LOOK_MS},
    {"OK with carrier always on", "\r\nOK\r\n", READY | MS_RLSD_ON, true, "", HANGUP_LOOK_MS},
};

class HangupAnswer : public ProgramTest, public testing::WithParamInterface<HangupAnswerCase> {};

TEST_P(HangupAnswer, SaysWhenTheModemMayStillBeOnline) {
    const HangupAnswerCase& c = GetParam();
    // The host never asks: the call waits in the login script with the port open.
    WriteSession(SESSION + "[Login]\nExpect0=login:\n");
    AnswerReset(*modem_);
    modem_->On("ATDT5551234", "\r\nCONNECT 33600\r\n");
    // The escape's own OK comes during the pause: no answer to the hang-up command.
    modem_->On("+++", "\r\nOK\r\n");
    if (c.answer[0] != '\0') modem_->On("ATH", c.answer);
    if (c.lines >= 0) {
        // Carrier off before the call shows that it follows the call; AT&C0 holds it on.
        sim::SetModemStatus("COM1", c.carrierAlwaysOn ? c.lines : READY, false);
        sim::At(3200, [&] { sim::SetModemStatus("COM1", c.lines, false); });
    }
    QuitAt(6000);
    const std::string said = StandardErrorOf([&] { EXPECT_EQ(Run(), 0); });
    EXPECT_EQ(said, c.note);
    EXPECT_EQ(sim::ExitStatus(), c.note[0] != '\0' ? 1 : 0);
    EXPECT_FALSE(sim::TimedOut());
    int64_t commandAt = -1;
    for (const auto& r : Of(sim::Rec::Sent))
        if (r.text == "ATH" && commandAt < 0) commandAt = r.time;
    ASSERT_GE(commandAt, 0);
    EXPECT_EQ(sim::LineOutput().substr(sim::LineOutput().find("+++")), "+++ATH\r\n+++ATH\r\n");
    const auto dtr = Of(sim::Rec::ModemControl);
    ASSERT_FALSE(dtr.empty());
    EXPECT_EQ(dtr.back().text, "CLRDTR");
    EXPECT_EQ(dtr.back().time, commandAt + c.listenMs);
    const auto end = Of(sim::Rec::DialogEnd);
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back().time, commandAt + c.listenMs);
}
INSTANTIATE_TEST_SUITE_P(Table, HangupAnswer, testing::ValuesIn(HANGUP_ANSWER_CASES),
                         CaseName<HangupAnswerCase>);

// A close request while the close listens (a second Quit of the window manager's, a
// signal) does not wait for the rest: DTR drops at once, judged on what was heard.
class HangupListen : public ProgramTest {};

TEST_F(HangupListen, ASecondCloseEndsItAtOnce) {
    WriteSession(SESSION + "[Login]\nExpect0=login:\n");
    AnswerReset(*modem_);
    modem_->On("ATDT5551234", "\r\nCONNECT 33600\r\n");
    QuitAt(6000);
    // The hang-up command goes out 3.5 s after the Quit's tick, at 10 s.
    sim::At(10600, [] { sim::SignalClose(sim::FindDialog("#1")); });
    const std::string said = StandardErrorOf([&] { EXPECT_EQ(Run(), 0); });
    EXPECT_EQ(said, NOT_ANSWERED);
    EXPECT_EQ(sim::ExitStatus(), 1);
    const auto end = Of(sim::Rec::DialogEnd);
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back().time, 10600);
}

struct SignalCase {
    const char* what;
    bool lock;              // the file held locked (else UTF-16 text, refused at once)
    int64_t secondSignal;   // a second signal at this time, 0 for none
    int64_t endsAt;         // when the window ends
};
const SignalCase SIGNAL_CASES[] = {
    {"a lock never let go: the wait stays", true, 0, 4001 + 30000},
    {"a second signal during the wait ends it", true, 9001, 9001},
    {"a file that cannot be written", false, 0, 4001},
};

class SignalClose : public ProgramTest, public testing::WithParamInterface<SignalCase> {};

TEST_P(SignalClose, SaysWhyOnStandardErrorAndNeverWaitsForABox) {
    // Before, a signal's close put up the box and stayed until someone pressed OK, and a
    // second signal was ignored.
    const SignalCase& c = GetParam();
    if (c.lock) {
        WriteSession(SESSION);
    } else {
        WriteSession(Utf16("\xFF\xFE", "[Month]\r\nLast=1\r\n"));
    }
    AnswerReset(*modem_);                 // the dial waits: the close comes before any call
    sim::SetMessageBoxDelay(INT32_MAX);   // nobody there to press OK
    std::unique_ptr<HeldLock> lock;
    // Taken once the dial waits for its result, which reads nothing more.
    if (c.lock) sim::At(3500, [&] { lock = std::make_unique<HeldLock>(path_); });
    sim::At(4001, [] { sim::SignalClose(sim::FindDialog("#1")); });
    if (c.secondSignal) sim::At(c.secondSignal, [] { sim::SignalClose(sim::FindDialog("#1")); });
    ::testing::internal::CaptureStderr();
    Run();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sim::ExitStatus(), 1);
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_TRUE(Of(sim::Rec::MessageBox).empty());
    auto end = Of(sim::Rec::DialogEnd);
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back().time, c.endsAt);
    EXPECT_NE(
        said.find("velmora-dialer: The call statistics could not be saved to " + path_ + ": "),
        std::string::npos)
        << said;
}
INSTANTIATE_TEST_SUITE_P(Table, SignalClose, testing::ValuesIn(SIGNAL_CASES), CaseName<SignalCase>);

TEST_F(ProgramTest, SignalEndsTheBoxOfAUsersCloseThatCouldNotSave) {
    // The user's close shows the box; a signal while it waits for its OK ends it.
    WriteSession(Utf16("\xFF\xFE", "[Month]\r\nLast=1\r\n"));
    AnswerReset(*modem_);
    sim::SetMessageBoxDelay(INT32_MAX);
    sim::At(4001, [] { sim::RequestClose(sim::FindDialog("#1")); });
    sim::At(6001, [] {
        EXPECT_TRUE(sim::MessageBoxIsOpen());
        sim::SignalClose(sim::FindDialog("#1"));
    });
    ::testing::internal::CaptureStderr();
    Run();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(sim::ExitStatus(), 1);
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_EQ(Of(sim::Rec::MessageBox).size(), 1u);
    auto end = Of(sim::Rec::DialogEnd);
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back().time, 6001);
}

}   // namespace
