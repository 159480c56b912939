// The login script, the prompt and the program launch, as the whole program.
#include <algorithm>

#include "tests/common/case_name.h"
#include "tests/sim/program_fixture.h"

namespace {

// The connection stands at tick 6 (3 s); the script's first step begins at tick 7.
std::string Session(const std::string& login, const std::string& execute = "") {
    // Both arguments must be whole lines with their line ends, or empty, because the [Execute]
    // header is joined straight onto `login`. The phone number gives the dial line ATDT5551234,
    // which AnswerUsualDialogue and SentLinesAfterDial name as well.
    return "[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n[Login]\n" + login + "[Execute]\n" +
           execute;
}

// SetUp teaches the modem the usual dialogue, AnswerPrompts arranges the typing, and a test then
// schedules Quit and calls Run. What the callbacks saw is kept in the members below, since the
// dialogs are gone by the time Run returns.
class ScriptTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        AnswerUsualDialogue(*modem_);
        answers_.clear();
        typed_.clear();
        opened_.clear();
        names_.clear();
    }
    // Answers the prompt `delayMs` after it opens; records what it showed.
    void AnswerPrompts(std::vector<std::string> answers, int64_t delayMs = 2000) {
        answers_ = std::move(answers);
        // The hook acts on the prompt, #2, and lets the status window, #1, pass. Typing is put off
        // with sim::At, so a test can place other events between the opening and the answer.
        sim::OnDialogOpen([this, delayMs](HWND dialog, const std::string& name) {
            if (name != "#2") return;
            opened_.push_back(sim::Now());
            names_.push_back(sim::AccessibleName(dialog, IDC_ANSWER));
            sim::At(sim::Now() + delayMs, [this, dialog] {
                // One text is added to typed_ per prompt, so its size is the index of the next
                // answer. A prompt beyond the end of the list makes at() throw.
                std::string answer = answers_.at(typed_.size());
                sim::TypeText(dialog, IDC_ANSWER, answer);
                typed_.push_back(sim::DisplayedText(dialog, IDC_ANSWER));
                rect_ = sim::WindowRect(dialog);
                ownerEnabled_ = sim::IsEnabled(sim::FindDialog("#1"));
                sim::PressEscape(dialog);
                sim::RequestClose(dialog);
                stillOpen_ = sim::FindDialog("#2") != nullptr;
                sim::PressButton(dialog, IDOK);
            });
        });
    }
    static std::vector<std::string> Statuses() {
        std::vector<std::string> out;
        // Neighbouring repeats are folded, but a text that comes back after another one stays. The
        // refusal tests need this to see the script return to an earlier step.
        for (const auto& r : Of(sim::Rec::Field, IDC_STATUS))
            if (out.empty() || out.back() != r.text) out.push_back(r.text);
        return out;
    }
    std::vector<std::string> SentLinesAfterDial() const {
        std::vector<std::string> out;
        bool dialled = false;
        for (const std::string& l : modem_->Lines()) {
            // The push comes before the comparison, so the dial line itself is left out, while a
            // second dial would appear in the list and fail the tests.
            if (dialled) out.push_back(l);
            if (l == "ATDT5551234") dialled = true;
        }
        return out;
    }

    std::vector<std::string> answers_;
    std::vector<std::string> typed_;
    std::vector<int64_t> opened_;
    std::vector<std::string> names_;   // the prompt's edit field, as a screen reader names it
    // This and the two flags below are set at the latest prompt, just before OK. The flags start
    // with the values the first test rejects, so a prompt that was not answered cannot pass there.
    RECT rect_{};
    bool ownerEnabled_ = true;
    bool stillOpen_ = false;
};

// login: is answered from Respond0. Password: has no Respond1, so the prompt asks the user. The
// third step has no Expect2, which ends the script. The empty Program2 ends the program list, so
// Program3 is not started.
TEST_F(ScriptTest, AnswersFromTheFileAndFromTheUserThenLaunchesAndHangsUp) {
    WriteSession(Session(
        "Expect0=login:\nRespond0=guest\nExpect1=Password:\n",
        "Program0=pppd /dev/ttyS0 call velmora\nProgram1=xterm\nProgram2=\nProgram3=never\n"));
    modem_->SendAt(3600, "\r\nlogin: ");
    modem_->On("guest", "\r\nPassword: ");
    modem_->On("secret", "\r\nWelcome\r\n");
    AnswerPrompts({"secret"});
    QuitAt(20000);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());

    // Quit sends the escape as a block of its own and then ATH; the last line, +++ATH, is the
    // device's hang-up line, sent as the program closes. Other tests that end with Quit expect the
    // same three.
    EXPECT_EQ(SentLinesAfterDial(),
              (std::vector<std::string>{"guest", "secret", "+++", "ATH", "+++ATH"}));
    EXPECT_EQ(Statuses(), (std::vector<std::string>{
                              "Detecting modem...", "Initializing modem...", "Dialing...",
                              "Connected!", "Running script - step 1", "Running script - step 2",
                              "Running script - step 3", "Executing programs.", "Hanging up..."}));
    // Masked by default (Secret1 missing): one 'x' per character.
    EXPECT_EQ(typed_, (std::vector<std::string>{"xxxxxx"}));
    // The prompt has no label; its field is named by the text it answers.
    EXPECT_EQ(names_, (std::vector<std::string>{"Password:"}));
    EXPECT_FALSE(ownerEnabled_);
    EXPECT_TRUE(stillOpen_);   // Escape and the close request do nothing; only OK ends it
    EXPECT_EQ(sim::StartedPrograms(),
              (std::vector<std::string>{"pppd /dev/ttyS0 call velmora", "xterm"}));
    // The port is released before the programs start, and the window minimised.
    std::vector<sim::Rec> order;
    for (const auto& r : sim::Records())
        if (r.kind == sim::Rec::PortClosed || r.kind == sim::Rec::Minimised ||
            r.kind == sim::Rec::Started || (r.kind == sim::Rec::TimerKill && r.id == TIMER_TICK))
            order.push_back(r.kind);
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<sim::Rec>(order.begin(), order.begin() + 5),
              (std::vector<sim::Rec>{sim::Rec::PortClosed, sim::Rec::TimerKill, sim::Rec::Minimised,
                                     sim::Rec::Started, sim::Rec::Started}));
    // The answer never reaches the session file.
    EXPECT_EQ(ReadSession().find("secret"), std::string::npos);
}

// The expected corner is half of the desktop's size less the prompt's. For 1024 x 768 that is
// (1024 - 162) / 2 = 431 and (768 - 58) / 2 = 355. For 100 x 55 it is -62 / 2 = -31 and -3 / 2 =
// -1: signed division drops the fraction towards zero, where a shift would give -2.
struct PlaceCase {
    const char* what;
    RECT desktop;
    int16_t x, y;
};
// The prompt is 108 x 36 dialog units: 162 x 58 pixels in the simulated font.
const PlaceCase PLACE_CASES[] = {
    {"a usual desktop", {0, 0, 1024, 768}, 431, 355},
    {"a desktop smaller than the prompt", {0, 0, 100, 55}, -31, -1},
    // the desktop's left and top do not enter
    {"a desktop away from the origin", {500, 300, 1024, 768}, 431, 355},
};
class PromptPlace : public ScriptTest, public testing::WithParamInterface<PlaceCase> {};

TEST_P(PromptPlace, IsCentredWithSignedHalvesAndShowsPlainTextWithSecretZero) {
    const PlaceCase& c = GetParam();
    SCOPED_TRACE(std::to_string(c.desktop.right) + "x" + std::to_string(c.desktop.bottom));
    sim::SetDesktop(c.desktop);
    WriteSession(Session("Expect0=login:\nSecret0=0\n"));
    modem_->SendAt(3600, "login: ");
    AnswerPrompts({"guest"});
    QuitAt(9000);
    Run();
    EXPECT_EQ(rect_.left, c.x);
    EXPECT_EQ(rect_.top, c.y);
    EXPECT_EQ(rect_.right - rect_.left, 162);
    EXPECT_EQ(typed_, (std::vector<std::string>{"guest"}));
}
INSTANTIATE_TEST_SUITE_P(Table, PromptPlace, testing::ValuesIn(PLACE_CASES), CaseName<PlaceCase>);

// Of the 25 letters typed, the 19 from a to s must arrive. The modem's rule matches exactly that
// line, so a cut at another length would bring no Password: and no second prompt. The empty answer
// reaches the modem as CR LF alone.
TEST_F(ScriptTest, TypedAnswerIsCutToNineteenAndAnEmptyOneSendsLineEndAlone) {
    WriteSession(Session("Expect0=login:\nExpect1=Password:\n"));
    modem_->SendAt(3600, "login: ");
    modem_->On("abcdefghijklmnopqrs", "Password: ");
    AnswerPrompts({"abcdefghijklmnopqrstuvwxy", ""});
    QuitAt(20000);
    Run();
    std::vector<std::string> lines = SentLinesAfterDial();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "abcdefghijklmnopqrs");
    EXPECT_EQ(lines[1], "");
}

TEST_F(ScriptTest, TicksDuringThePromptDoNothingWhileTheClockCountsOn) {
    WriteSession(Session("Expect0=login:\n"));
    modem_->SendAt(3600, "login: ");
    AnswerPrompts({"guest"}, 5000);
    QuitAt(15000);
    Run();
    ASSERT_EQ(opened_.size(), 1u);
    int64_t open = opened_[0];
    int64_t closed = open + 5000;
    int fieldWrites = 0;
    int titles = 0;
    for (const auto& r : sim::Records()) {
        // Both ends are left out, as the ticks that open and close the prompt may write fields.
        // With the prompt open from 4 s to 9 s, the nine ticks from 4.5 s to 8.5 s remain.
        if (r.time <= open || r.time >= closed) continue;
        if (r.kind == sim::Rec::Field) ++fieldWrites;
        if (r.kind == sim::Rec::Title) ++titles;
    }
    EXPECT_EQ(fieldWrites, 0);
    EXPECT_EQ(titles, 4);   // the clock's seconds at 5, 6, 7 and 8 s
    // The dropped ticks are not made up: the tick at the prompt's close begins step 2,
    // the next one launches.
    std::vector<std::pair<int64_t, std::string>> statuses;
    for (const auto& r : Of(sim::Rec::Field, IDC_STATUS))
        if (r.time >= closed) statuses.emplace_back(r.time, r.text);
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], std::make_pair(closed, std::string("Running script - step 2")));
    EXPECT_EQ(statuses[1], std::make_pair(closed + 500, std::string("Executing programs.")));
}

// A refusal is watched for by the step after the answer: while step 2 waits for Expect2 it also
// looks for Wrong1, and Goto1 says where to go. Keys count from 0 and the status line from 1, so
// Goto1=9 shows as step 10.
struct RefusalCase {
    const char* what;
    std::string gotoKey;
    std::string statusAfter;
};
const RefusalCase REFUSAL_CASES[] = {
    // Goto1 missing: step 0, which waits again
    {"no Goto: back to step 0", "", "Running script - step 1"},
    // Expect-1: nothing to wait for
    {"a Goto below step 0", "Goto1=-1\n", "Running script - step 0"},
    {"a Goto past the last step", "Goto1=9\n", "Running script - step 10"},
};
class Refusal : public ScriptTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, SendsTheScriptToGotoAndSendsNothing) {
    const RefusalCase& c = GetParam();
    SCOPED_TRACE(c.gotoKey);
    WriteSession(
        Session("Expect0=login:\nRespond0=guest\nExpect1=Password:\nRespond1=bad\n"
                "Expect2=$\nWrong1=incorrect\nWrong-2=never\n" +
                c.gotoKey));
    modem_->SendAt(3600, "login: ");
    // Each rule replies once. In the case that returns to step 0 no second login: arrives, so the
    // script waits there and the lines sent are the same in all three cases.
    modem_->On("guest", "Password: ", 100, 1);
    modem_->On("bad", "Login incorrect\r\n", 100, 1);
    QuitAt(12000);
    Run();
    std::vector<std::string> st = Statuses();
    // The refusal is seen during step 3, so the status after it tells where Goto led. Both checks
    // must pass before the iterator behind it may be read.
    auto at = std::find(st.begin(), st.end(), "Running script - step 3");
    ASSERT_NE(at, st.end());
    ASSERT_NE(at + 1, st.end());
    EXPECT_EQ(*(at + 1), c.statusAfter);
    EXPECT_EQ(SentLinesAfterDial(),
              (std::vector<std::string>{"guest", "bad", "+++", "ATH", "+++ATH"}));
}
INSTANTIATE_TEST_SUITE_P(Table, Refusal, testing::ValuesIn(REFUSAL_CASES), CaseName<RefusalCase>);

TEST_F(ScriptTest, RefusalIsSaidOnceAndToTheDesktop) {
    // Before, a refused answer only brought the same request back, without a word. A fixed
    // answer that the host refuses again and again is said once.
    WriteSession(
        Session("Expect0=login:\nRespond0=guest\nExpect1=Password:\nRespond1=bad\n"
                "Expect2=$\nWrong1=incorrect\n"));
    modem_->SendAt(3600, "login: ");
    // The counts make three rounds: the first two end in a refusal, and the third bad gets no
    // reply, so the script waits until Quit. Six answers go out, and two refusals must give one
    // note.
    modem_->On("guest", "Password: ", 100, 3);
    modem_->On("bad", "Login incorrect\r\nlogin: ", 100, 2);
    QuitAt(15000);
    ::testing::internal::CaptureStderr();
    Run();
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The note counts steps from 1 but names the key as the file has it: Wrong1 belongs to login
    // step 2, and the missing Goto1 leads to step 1, which uses Expect0.
    const std::string note =
        "login step 2: the host refused the answer (\"incorrect\", Wrong1 in [Login]); the "
        "script goes on at step 1";
    EXPECT_EQ(SentLinesAfterDial(),
              (std::vector<std::string>{"guest", "bad", "guest", "bad", "guest", "bad", "+++",
                                        "ATH", "+++ATH"}));
    EXPECT_EQ(said, "velmora-dialer: " + note + "\n");
    const std::vector<sim::Record> told = Of(sim::Rec::Notified);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, note);
    EXPECT_EQ(told[0].detail, "Velmora Dialer");
    EXPECT_EQ(sim::ExitStatus(), 0);   // the host said no; the dialer did not fail
}

// The last byte of ok! completes both Expect1 (ok!) and Wrong0 (k!). The answer must win: two is
// sent and the step goes from 1 to 2, where a refusal would have followed Goto0 to 5. Step 2 has
// no texts, so the script ends there.
TEST_F(ScriptTest, ExpectAndWrongCompletedByTheSameByteCountAsAnswered) {
    WriteSession(
        Session("Expect0=a\nRespond0=one\nExpect1=ok!\nRespond1=two\nWrong0=k!\nGoto0=5\n"));
    modem_->SendAt(3600, "a");
    modem_->On("one", "ok!", 100, 1);
    QuitAt(9000);
    Run();
    EXPECT_EQ(SentLinesAfterDial(),
              (std::vector<std::string>{"one", "two", "+++", "ATH", "+++ATH"}));
    EXPECT_EQ(Script.ScriptStep, 2);
}

TEST_F(ScriptTest, StepZeroNeverWatchesForARefusal) {
    // Were the refusal text loaded at step 0, it would complete first, at the "g".
    WriteSession(Session("Expect0=login:\nRespond0=guest\nWrong-1=log\n"));
    modem_->SendAt(3600, "login: ");
    QuitAt(9000);
    Run();
    EXPECT_EQ(SentLinesAfterDial().at(0), "guest");
}

TEST_F(ScriptTest, ScriptLooksOnlyAtItsOwnTwoSlots) {
    // Slot 3 still holds the dial state's "ERROR", which would complete first.
    WriteSession(Session("Expect0=ERRORS:\nRespond0=none\n"));
    modem_->SendAt(3600, "ERRORS:");
    QuitAt(9000);
    Run();
    // ERROR is complete two bytes before ERRORS:, so a scan that took in slot 3 would end the wait
    // before Expect0 could match.
    EXPECT_EQ(SentLinesAfterDial().at(0), "none");
}

TEST_F(ScriptTest, StepWithOnlyARefusalTextWaitsForItAndFollowsGoto) {
    WriteSession(Session("Expect0=login:\nRespond0=guest\nWrong0=incorrect\n"));
    modem_->SendAt(3600, "login: ");
    // One reply carries the refusal and the next login:. The script has to return to step 0 at
    // incorrect, as Goto0 is missing, and still find login: in the bytes behind it. The second
    // guest gets no reply, so step 1 then waits until Quit.
    modem_->On("guest", "Login incorrect\r\nlogin: ", 100, 1);
    QuitAt(9000);
    Run();
    EXPECT_EQ(SentLinesAfterDial(),
              (std::vector<std::string>{"guest", "guest", "+++", "ATH", "+++ATH"}));
    EXPECT_TRUE(Of(sim::Rec::Minimised).empty());   // the script never ended by itself
}

TEST_F(ScriptTest, TypedAnswerIsNotKeptOnceSent) {
    WriteSession(Session("Expect0=login:\n"));
    modem_->SendAt(3600, "login: ");
    AnswerPrompts({"hunter2pass"});
    bool wiped = false;
    // The prompt is answered at 6 s and the slot is read 100 ms later. The whole array is searched
    // for a piece from the middle of the answer, because clearing just the first byte would leave
    // ter2 at offsets 3 to 6.
    sim::At(6100, [&] {
        wiped = std::string(Line.ResponseSlots[0], sizeof Line.ResponseSlots[0]).find("ter2") ==
                std::string::npos;
    });
    QuitAt(9000);
    Run();
    EXPECT_EQ(SentLinesAfterDial().at(0), "hunter2pass");
    EXPECT_TRUE(wiped);
}

TEST_F(ScriptTest, NoScriptLaunchesOnTheNextTickEvenWithoutPrograms) {
    WriteSession(Session(""));
    QuitAt(6000);
    Run();
    ExpectTicks({{7, "", "Running script - step 1", "N/A", "N/A"}});
    // Both writes fall in one tick, and Row keeps the last text alone, so the 0 before N/A can be
    // seen through FieldWrites but not through Row.
    EXPECT_EQ(FieldWrites(8, IDC_TIMEOUT), (std::vector<std::string>{"0", "N/A"}));
    EXPECT_EQ(Row(8).status, "Executing programs.");
    EXPECT_TRUE(sim::StartedPrograms().empty());
    EXPECT_EQ(Of(sim::Rec::Minimised).size(), 1u);
    EXPECT_EQ(sim::OpenCount("COM1"), 2);
}

const std::string LONG_PROGRAM_LINE = "xterm -title " + std::string(300 - 13, 'v');
class ProgramLine : public ScriptTest, public testing::WithParamInterface<std::string> {};

TEST_P(ProgramLine, IsCutTo255AndAnEmptyProgram0StartsNothing) {
    const std::string& program0 = GetParam();
    SCOPED_TRACE(program0.empty() ? "empty" : "long");
    // Program1 has a different fate in each case: behind a long Program0 it still starts, while an
    // empty Program0 ends the list before it is reached.
    WriteSession(Session("", "Program0=" + program0 + "\nProgram1=never\n"));
    QuitAt(6000);
    Run();
    if (program0.empty())
        EXPECT_TRUE(sim::StartedPrograms().empty());
    else
        EXPECT_EQ(sim::StartedPrograms(),
                  (std::vector<std::string>{LONG_PROGRAM_LINE.substr(0, 255), "never"}));
}
INSTANTIATE_TEST_SUITE_P(Table, ProgramLine, testing::Values(LONG_PROGRAM_LINE, std::string()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             return CaseName(info.param.empty() ? "empty" : "longer than 255");
                         });

// Before, a program that could not be started went unsaid (the trace alone had it) and
// the run ended with status 0.
struct LaunchCase {
    const char* what;
    const char* execute;
    std::vector<std::string> started;
    const char* note;   // nullptr: none
};
const LaunchCase LAUNCH_CASES[] = {
    {"a program that is not there",
     "Program0=gone --now\nProgram1=xterm\n",
     {"xterm"},
     "Program0 in [Execute] could not be started: its program was not found, or may not be "
     "run — check the name, and PATH"},
    {"a quote left open",
     "Program0=pppd\nProgram1=xterm -title 'call\nProgram2=xterm\n",
     {"pppd", "xterm"},
     "Program1 in [Execute] could not be started: it names no program (is a quote left "
     "open?), or no process could be made"},
    {"all there", "Program0=pppd\nProgram1=xterm\n", {"pppd", "xterm"}, nullptr},
};
void PrintTo(const LaunchCase& c, std::ostream* os) { *os << c.what; }
class Launch : public ScriptTest, public testing::WithParamInterface<LaunchCase> {};

TEST_P(Launch, ProgramThatCannotStartIsSaidTheNextStartsAndTheRunFails) {
    const LaunchCase& c = GetParam();
    SCOPED_TRACE(c.what);
    WriteSession(Session("", c.execute));
    sim::SetProgramMissing("gone");
    QuitAt(8000);
    ::testing::internal::CaptureStderr();
    Run();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_EQ(sim::StartedPrograms(), c.started);
    const std::vector<sim::Record> told = Of(sim::Rec::Notified);
    // This case has to return early, since the comparison below makes a std::string from the note,
    // which may not be done with a null pointer.
    if (c.note == nullptr) {
        EXPECT_EQ(said, "");
        EXPECT_TRUE(told.empty());
        EXPECT_EQ(sim::ExitStatus(), 0);
        return;
    }
    EXPECT_EQ(said, "velmora-dialer: " + std::string(c.note) + "\n");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, c.note);
    EXPECT_EQ(sim::ExitStatus(), 1);
    // The call went on as usual: Quit hung it up.
    EXPECT_EQ(SentLinesAfterDial(), (std::vector<std::string>{"+++", "ATH", "+++ATH"}));
}
INSTANTIATE_TEST_SUITE_P(Table, Launch, testing::ValuesIn(LAUNCH_CASES), CaseName<LaunchCase>);

TEST_F(ScriptTest, QuitIsIgnoredWhileThePromptOwnsTheWindow) {
    WriteSession(Session("Expect0=login:\n"));
    modem_->SendAt(3600, "login: ");
    AnswerPrompts({"guest"}, 3000);
    // The prompt is open from 4 s to 7 s, so this press meets a disabled status window and is
    // recorded as ignored. The Quit at 12 s is the one that hangs up.
    sim::At(5500, [] { sim::PressButton(sim::FindDialog("#1"), IDC_QUIT); });
    QuitAt(12000);
    Run();
    EXPECT_EQ(Of(sim::Rec::Ignored).size(), 1u);
    EXPECT_EQ(SentLinesAfterDial(), (std::vector<std::string>{"guest", "+++", "ATH", "+++ATH"}));
}

TEST_F(ScriptTest, CloseRequestWhileThePromptIsOpenEndsTheProgram) {
    WriteSession(Session("Expect0=login:\n"));
    modem_->SendAt(3600, "login: ");
    // No answer is arranged, so the prompt is still open at 6 s. The close must end the program
    // all the same: the modem gets the device's hang-up line without the separate escape and ATH
    // of Quit, and the call is counted.
    sim::At(6000, [] { sim::RequestClose(sim::FindDialog("#1")); });
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_EQ(SentLinesAfterDial(), (std::vector<std::string>{"+++ATH"}));
    EXPECT_EQ(ReadInt("Total", "Calls"), 1);
}

}   // namespace
