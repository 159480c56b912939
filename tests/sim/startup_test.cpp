// Start-up, the status window and its close, run as the whole program.
#include "tests/common/case_name.h"
#include "tests/sim/program_fixture.h"

namespace {

using StartupTest = ProgramTest;

// The command line is handed over whole, so spaces at its ends belong to the path and must come
// back in both texts. The struct of the same name in script_test.cpp has other fields; the
// anonymous namespaces keep the two apart.
struct RefusalCase {
    const char* what;
    std::string commandLine;
    std::string message;
    std::string reason;   // below the message, as on standard error
};
// 142 characters with a space near the end. Both the box and the reason must show the path uncut.
const std::string LONG_PATH = "/tmp/" + std::string(120, 'p') + "/session file.ini";
const RefusalCase REFUSALS[] = {
    {"no path", "", "No Session file specified!",
     "no session file given — usage: velmora-dialer PATH-TO-SESSION-FILE"},
    {"a file that is not there", "/nonexistent/dir/s.ini",
     "Session file /nonexistent/dir/s.ini is not present!",
     "session file /nonexistent/dir/s.ini: No such file or directory"},
    {"a path with spaces at both ends", " spaced name .ini ",
     "Session file  spaced name .ini  is not present!",
     "session file  spaced name .ini : No such file or directory"},
    {"a long path", LONG_PATH, "Session file " + LONG_PATH + " is not present!",
     "session file " + LONG_PATH + ": No such file or directory"},
};
class StartupRefusal : public ProgramTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(StartupRefusal, RefusesMissingOrUnreadableSessionFileWithOneBoxAndNoWindow) {
    const RefusalCase& c = GetParam();
    SCOPED_TRACE(c.commandLine);
    // RunWinMain is called directly because Run would pass path_, the file in the temporary
    // folder. WinMain returns 0 on a refusal too; the failure is told by ExitStatus, checked
    // below.
    EXPECT_EQ(sim::RunWinMain(&AppModule, c.commandLine.c_str()), 0);
    auto boxes = Of(sim::Rec::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].reason, c.reason);
    EXPECT_EQ(boxes[0].detail, "Trouble");   // and no owner
    EXPECT_EQ(boxes[0].id, MB_ICONSTOP);
    EXPECT_TRUE(Of(sim::Rec::DialogOpen).empty());
    EXPECT_EQ(sim::OpenCount("COM1"), 0);
    // A failure, not a success, for the script or launcher that started the dialer.
    EXPECT_EQ(sim::ExitStatus(), 1);
    // The box shows the reason: the desktop is not told it a second time.
    EXPECT_TRUE(Of(sim::Rec::Notified).empty());
}
INSTANTIATE_TEST_SUITE_P(Table, StartupRefusal, testing::ValuesIn(REFUSALS), CaseName<RefusalCase>);

TEST_F(StartupTest, PortThatFailsShowsOneBoxNoWindowAndWritesNothing) {
    const std::string text = "[Comm]\nPort=COM2\n";
    // The fixture gives the simulation COM1 alone, so COM2 cannot be opened. The file is later
    // compared as a whole, which would show a window position or totals written on this path.
    WriteSession(text);
    EXPECT_EQ(Run(), 0);
    auto boxes = Of(sim::Rec::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to initialize port!");
    EXPECT_EQ(boxes[0].detail, "Trouble");
    EXPECT_EQ(boxes[0].id, MB_ICONSTOP);
    EXPECT_TRUE(Of(sim::Rec::DialogOpen).empty());
    EXPECT_EQ(ReadSession(), text);
    EXPECT_EQ(sim::ExitStatus(), 1);
}

// The exit status tells a script or launcher whether the run ended on a failure.
void PressQuitAt(int64_t timeMs) {
    // The scenes in the table below are lambdas outside the fixture and cannot reach the protected
    // ProgramTest::QuitAt, so the same action is offered here as a free function.
    sim::At(timeMs, [] { sim::PressButton(sim::FindDialog("#1"), IDC_QUIT); });
}
struct EndCase {
    const char* what;
    const char* session;
    // Called before the program starts, to teach the modem its replies and to schedule what the
    // user does. The cases share one session text, so the scene holds what sets them apart.
    std::function<void(ScriptedModem&)> scene;
    int status;
};
const char* const DIAL_SESSION = "[Modem]\nInit=AT&F\nOK=OK\nMaxRetry=1\n[Host]\nPhone=5551234\n";
const EndCase ENDS[] = {
    {"Quit while dialling", DIAL_SESSION,
     [](ScriptedModem& m) {
         // The dial line gets no reply, so the program is still dialling when Quit comes at 4 s;
         // with the usual dialogue it would have been connected since 3 s.
         AnswerReset(m);
         PressQuitAt(4000);
     },
     0},
    {"the desktop's close", DIAL_SESSION,
     [](ScriptedModem& m) {
         AnswerReset(m);
         sim::At(4000, [] { sim::RequestClose(sim::FindDialog("#1")); });
     },
     0},
    {"a call made, then Quit", DIAL_SESSION,
     [](ScriptedModem& m) {
         AnswerUsualDialogue(m);
         PressQuitAt(8000);
     },
     0},
    {"the redials used up", DIAL_SESSION,
     [](ScriptedModem& m) {
         // Each dial is answered with BUSY until the redials that MaxRetry=1 allows are used up.
         // No Quit is scheduled, so the program has to end by itself, or the TimedOut check fails
         // at the simulation's time limit.
         AnswerReset(m);
         m.On("ATDT5551234", "\r\nBUSY\r\n");
     },
     1},
};
// GoogleTest prints a parameter through this; without it the struct would be shown as raw bytes.
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class ExitStatusTest : public ProgramTest, public testing::WithParamInterface<EndCase> {};

TEST_P(ExitStatusTest, IsOneOnlyWhenTheRunEndedOnAFailure) {
    const EndCase& c = GetParam();
    SCOPED_TRACE(c.what);
    WriteSession(c.session);
    c.scene(*modem_);
    EXPECT_EQ(Run(), 0);   // WinMain's own result stays 0
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_FALSE(sim::FindDialog("#1"));
    EXPECT_EQ(sim::ExitStatus(), c.status);
}
INSTANTIATE_TEST_SUITE_P(Table, ExitStatusTest, testing::ValuesIn(ENDS), CaseName<EndCase>);

// The window opens at y 2000 and is moved to 17 before the close. Finding 17 in the file shows
// that the place is read from the window at its close and not carried over from the start. The x
// of -4 covers a negative value in both directions.
TEST_F(StartupTest, WindowOpensAtRememberedPlaceAndCloseWritesItBack) {
    WriteSession("[Window]\nXPosition=-4\nYPosition=2000\n");
    sim::At(1200, [] {
        HWND w = sim::FindDialog("#1");
        ASSERT_NE(w, nullptr);
        RECT r = sim::WindowRect(w);
        EXPECT_EQ(r.left, -4);
        EXPECT_EQ(r.top, 2000);
        // The template's size stays: 226 x 57 dialog units.
        EXPECT_EQ(r.right - r.left, 226 * 6 / 4);
        EXPECT_EQ(r.bottom - r.top, 57 * 13 / 8);
        EXPECT_EQ(sim::Title(w), "Velmora Dialer ");
        SetWindowPos(w, nullptr, -4, 17, r.right - r.left, r.bottom - r.top, 0);
        sim::RequestClose(w);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_EQ(ReadInt("Window", "XPosition"), -4);
    EXPECT_EQ(ReadInt("Window", "YPosition"), 17);
    // ReadInt cuts its result to 16 bits and would give -4 for a stored 65532 as well, so the sign
    // has to be looked for in the text itself.
    EXPECT_NE(ReadSession().find("XPosition=-4"), std::string::npos);
}

TEST_F(StartupTest, FirstStartWithoutWindowSectionOpensAtTopLeft) {
    WriteSession("");
    sim::At(100, [] {
        RECT r = sim::WindowRect(sim::FindDialog("#1"));
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
        sim::RequestClose(sim::FindDialog("#1"));
    });
    Run();
    // ReadInt returns -999 for a missing key, so 0 here proves that the close wrote the position.
    EXPECT_EQ(ReadInt("Window", "XPosition"), 0);
}

TEST_F(StartupTest, EscapeUnknownCommandsAndUnknownTimersChangeNothing) {
    WriteSession("");
    size_t recordsBefore = 0;
    // 250 ms lies before the first tick at 500 ms, so no timer can add records between the two
    // counts. Button 999 and timer 7 are ids the window does not know, and Enter finds no default
    // button to press.
    sim::At(250, [&] {
        HWND w = sim::FindDialog("#1");
        recordsBefore = sim::Records().size();
        sim::PressEscape(w);
        sim::PressButton(w, 999);
        sim::PressEnter(w);
        sim::Deliver(w, WM_TIMER, 7, 0);
        EXPECT_EQ(sim::Records().size(), recordsBefore);
        EXPECT_EQ(Sequencer.CallState, 0);
        EXPECT_NE(sim::FindDialog("#1"), nullptr);
        sim::RequestClose(w);
    });
    Run();
    EXPECT_FALSE(sim::TimedOut());
}

TEST_F(StartupTest, BorderQueryAnswersZeroOnlyWhileMinimised) {
    WriteSession("");
    sim::At(100, [] {
        HWND w = sim::FindDialog("#1");
        // The return value says that the message was handled; the answer itself comes through the
        // pointer. Starting from -1 makes a handler that leaves the variable alone fail the first
        // check.
        int16_t answer = -1;
        EXPECT_EQ(sim::Deliver(w, WM_DLGBORDER, 0, reinterpret_cast<LPARAM>(&answer)), TRUE);
        EXPECT_EQ(answer, 1);
        sim::Minimise(w);
        EXPECT_EQ(sim::Deliver(w, WM_DLGBORDER, 0, reinterpret_cast<LPARAM>(&answer)), TRUE);
        EXPECT_EQ(answer, 0);
        sim::Restore(w);
        sim::Deliver(w, WM_DLGBORDER, 0, reinterpret_cast<LPARAM>(&answer));
        EXPECT_EQ(answer, 1);
        sim::RequestClose(w);
    });
    Run();
}

struct Control {
    ControlKind kind;
    int16_t id;
    const char* text;
    int16_t x, y, cx, cy;
};

void ExpectLayout(const DialogTemplate* t, const std::vector<Control>& want) {
    ASSERT_NE(t, nullptr);
    // The loop below indexes the template's items up to the length of `want`, so unequal counts
    // must end the function here.
    ASSERT_EQ(static_cast<size_t>(t->count), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        const DialogItem& got = t->items[i];
        EXPECT_EQ(got.kind, want[i].kind) << i;
        EXPECT_EQ(got.id, want[i].id) << i;
        EXPECT_STREQ(got.text, want[i].text) << i;
        EXPECT_EQ((std::vector<int>{got.x, got.y, got.cx, got.cy}),
                  (std::vector<int>{want[i].x, want[i].y, want[i].cx, want[i].cy}))
            << i;
    }
}

TEST(TemplateTest, StatusWindowHasItsTwentyControlsInTemplateOrder) {
    using K = ControlKind;
    // The lookup needs no running program, hence a plain TEST without the fixture. Items are
    // compared by position, and the button check at the end relies on Quit being the third. The
    // labels with an id and an empty text are the fields filled in while the program runs.
    const DialogTemplate* t = FindDialogTemplate(&AppModule, "#1");
    ExpectLayout(t, {
                        {K::GroupBox, -1, "Call info", 2, 0, 120, 54},
                        {K::GroupBox, -1, "Statistics", 126, 0, 96, 40},
                        {K::PushButton, 104, "&Quit", 126, 42, 96, 12},
                        {K::Label, -1, "Calling:", 6, 12, 28, 8},
                        {K::Label, -1, "Status:", 6, 32, 28, 8},
                        {K::Label, -1, "Retries:", 6, 42, 28, 8},
                        {K::Label, -1, "Month:", 130, 18, 24, 8},
                        {K::Label, -1, "Calls", 156, 10, 22, 8},
                        {K::Label, -1, "Total:", 130, 26, 24, 8},
                        {K::Label, -1, "Time", 180, 10, 36, 8},
                        {K::Label, 100, "", 38, 12, 80, 8},
                        {K::Label, 101, "", 38, 22, 80, 8},
                        {K::Label, 106, "", 38, 32, 80, 8},
                        {K::Label, 105, "", 38, 42, 22, 8},
                        {K::Label, 102, "", 156, 18, 22, 8},
                        {K::Label, 108, "", 156, 26, 22, 8},
                        {K::Label, 103, "", 180, 18, 36, 8},
                        {K::Label, 109, "", 180, 26, 36, 8},
                        {K::Label, -1, "Timeout:", 62, 42, 32, 8},
                        {K::Label, 107, "", 96, 42, 22, 8},
                    });
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{53, 49, 226, 57}));
    EXPECT_STREQ(t->font, "Arial");
    EXPECT_EQ(t->pointSize, 7);
    EXPECT_STREQ(t->caption, "");
    EXPECT_NE(t->style & WS_MINIMIZEBOX, 0u);
    EXPECT_EQ(t->style & WS_SYSMENU, 0u);
    // Right-aligned labels end in ':'; the Quit button is the only tab stop and no
    // default button.
    for (int16_t i = 0; i < t->count; ++i) {
        const DialogItem& item = t->items[i];
        std::string text = item.text;
        if (item.kind == ControlKind::Label) {
            EXPECT_EQ(item.style & SS_RIGHT, (!text.empty() && text.back() == ':') ? SS_RIGHT : 0u)
                << text;
        }
        EXPECT_EQ((item.style & WS_TABSTOP) != 0, item.id == IDC_QUIT) << i;
    }
    // The low four bits of a button's style hold its type, so a default push button would fail
    // here although its other style bits are the same.
    EXPECT_EQ(t->items[2].style & 0x000Fu, BS_PUSHBUTTON);
}

TEST(TemplateTest, PromptHasItsButtonThenItsEditField) {
    const DialogTemplate* t = FindDialogTemplate(&AppModule, "#2");
    ExpectLayout(t, {
                        {ControlKind::PushButton, IDOK, "OK", 4, 20, 100, 14},
                        {ControlKind::Edit, IDC_ANSWER, "", 4, 4, 100, 12},
                    });
    // Styles are compared as whole values, so one changed bit fails. The size of 108 x 36 units,
    // checked below, is also what the placement cases in script_test.cpp are worked out from.
    EXPECT_EQ(t->style, 0x90C000C0u);
    EXPECT_EQ(t->items[0].style, 0x50010000u);
    EXPECT_EQ(t->items[1].style, 0x50810000u);
    EXPECT_STREQ(t->caption, "Prompt");
    EXPECT_EQ((std::vector<int>{t->x, t->y, t->cx, t->cy}), (std::vector<int>{6, 15, 108, 36}));
    EXPECT_NE(FindIcon(&AppModule, "#6"), nullptr);
}

TEST_F(StartupTest, CloseBeforeAnyConnectionStopsTimersSavesAndHangsUpTheDevice) {
    WriteSession("[Device]\nHangup=ATH0\n");
    sim::At(1700, [] { sim::RequestClose(sim::FindDialog("#1")); });
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    // The close sends the device line last, then closes the port.
    std::string out = sim::LineOutput();
    // Six is the length of ATH0 with CR LF. With less output the subtraction below would wrap
    // round and substr would throw, so the test has to stop here first.
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out.substr(out.size() - 6), "ATH0\r\n");
    EXPECT_FALSE(sim::PortIsOpen("COM1"));
    auto kills = Of(sim::Rec::TimerKill);
    ASSERT_EQ(kills.size(), 1u);   // the clock never ran: only the tick had a timer to stop
    EXPECT_EQ(kills[0].id, 1);
    // The totals are saved even though no call was made: a key left out would read as -999, not 0.
    EXPECT_EQ(ReadInt("Total", "Calls"), 0);
    EXPECT_EQ(ReadInt("Month", "Hours"), 0);
    // The ticks at 0.5, 1 and 1.5 s; the close at 1.7 s stops the timer before the one due at 2 s.
    EXPECT_EQ(sim::TickCount(), 3);
}

TEST_F(StartupTest, EndOfSessionSavesTheCallAndHangsUpButWritesNoPosition) {
    // The script waits for a text that never comes, so the port is held during the call.
    WriteSession(
        "[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n[Login]\nExpect0=never\n"
        "[Window]\nXPosition=5\nYPosition=6\n");
    AnswerUsualDialogue(*modem_);
    sim::At(9000, [] {
        HWND w = sim::FindDialog("#1");
        RECT r = sim::WindowRect(w);
        // Moves the window away from the 5 and 6 in the file, so that a position saved at the end
        // of the session would show in the checks below.
        SetWindowPos(w, nullptr, 40, 50, r.right - r.left, r.bottom - r.top, 0);
        // Only a session that does end is the end of the program.
        EXPECT_EQ(sim::Deliver(w, WM_ENDSESSION, FALSE, 0), TRUE);
        EXPECT_TRUE(sim::PortIsOpen("COM1"));
        EXPECT_EQ(sim::Deliver(w, WM_ENDSESSION, TRUE, 0), TRUE);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    // No window left to ask: the remembered place stays as it was.
    EXPECT_EQ(ReadInt("Window", "XPosition"), 5);
    EXPECT_EQ(ReadInt("Window", "YPosition"), 6);
    EXPECT_EQ(ReadInt("Total", "Calls"), 1);
    EXPECT_EQ(ReadInt("Month", "Calls"), 1);
    // Connected on the tick at 3 s; the clock's ticks from 4 s to 8 s come before the end.
    EXPECT_EQ(ReadInt("Total", "Seconds"), 5);
    // The device hang-up line, without the hang-up state's escape and pause before it.
    EXPECT_EQ(sim::LineOutput().find("+++"), sim::LineOutput().size() - 8);
    EXPECT_EQ(sim::LineOutput().substr(sim::LineOutput().size() - 8), "+++ATH\r\n");
    EXPECT_FALSE(sim::PortIsOpen("COM1"));
    // The connection has started the clock, so two timers are stopped here, against one when the
    // window closes before any connection.
    EXPECT_EQ(Of(sim::Rec::TimerKill).size(), 2u);
}

}   // namespace
