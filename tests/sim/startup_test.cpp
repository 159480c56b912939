// Start-up, the status window and its close, run as the whole program.
#include "tests/sim/program_fixture.h"

namespace {

using StartupTest = ProgramTest;

TEST_F(StartupTest, RefusesMissingOrUnreadableSessionFileWithOneBoxAndNoWindow) {
    struct Case {
        std::string commandLine;
        std::string message;
    };
    std::string longPath = "/tmp/" + std::string(120, 'p') + "/session file.ini";
    const Case cases[] = {
        {"", "No Session file specified!"},
        {"/nonexistent/dir/s.ini", "Session file /nonexistent/dir/s.ini is not present!"},
        {" spaced name .ini ", "Session file  spaced name .ini  is not present!"},
        {longPath, "Session file " + longPath + " is not present!"},
    };
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(sim::RunWinMain(&AppModule, c.commandLine.c_str()), 0);
        auto boxes = Of(sim::Rec::MessageBox);
        ASSERT_EQ(boxes.size(), 1u) << c.commandLine;
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].detail, "Trouble");
        EXPECT_TRUE(Of(sim::Rec::DialogOpen).empty());
        EXPECT_EQ(sim::OpenCount("COM1"), 0);
        TearDown();
    }
}

TEST_F(StartupTest, PortThatFailsShowsOneBoxNoWindowAndWritesNothing) {
    const std::string text = "[Comm]\nPort=COM2\n";
    WriteSession(text);
    EXPECT_EQ(Run(), 0);
    auto boxes = Of(sim::Rec::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to initialize port!");
    EXPECT_EQ(boxes[0].detail, "Trouble");
    EXPECT_TRUE(Of(sim::Rec::DialogOpen).empty());
    EXPECT_EQ(ReadSession(), text);
}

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
    EXPECT_EQ(ReadInt("Window", "XPosition"), 0);
}

TEST_F(StartupTest, EscapeUnknownCommandsAndUnknownTimersChangeNothing) {
    WriteSession("");
    std::vector<std::string> before;
    size_t recordsBefore = 0;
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

TEST_F(StartupTest, CloseBeforeAnyConnectionStopsTimersSavesAndHangsUpTheDevice) {
    WriteSession("[Device]\nHangup=ATH0\n");
    sim::At(1700, [] { sim::RequestClose(sim::FindDialog("#1")); });
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    // The close sends the device line last, then closes the port.
    std::string out = sim::LineOutput();
    ASSERT_GE(out.size(), 6u);
    EXPECT_EQ(out.substr(out.size() - 6), "ATH0\r\n");
    EXPECT_FALSE(sim::PortIsOpen("COM1"));
    auto kills = Of(sim::Rec::TimerKill);
    ASSERT_EQ(kills.size(), 1u);   // the clock never ran: only the tick had a timer to stop
    EXPECT_EQ(kills[0].id, 1);
    EXPECT_EQ(ReadInt("Total", "Calls"), 0);
    EXPECT_EQ(ReadInt("Month", "Hours"), 0);
    EXPECT_EQ(sim::TickCount(), 3);
}

}  // namespace
