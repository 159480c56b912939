// The demo session against the demo modem and BBS (the simulator's engine), in virtual
// time: the two example files must keep working together.
#include "tests/sim/program_fixture.h"

namespace {

using DemoCallTest = ProgramTest;

TEST_F(DemoCallTest, LogsInAfterARefusedPasswordThenHangsUpOnQuit) {
    auto peer = StartDemo({"wrong", "secret"});
    bool launched = false;
    sim::At(60000, [&] {
        HWND w = sim::FindDialog("#1");
        launched = sim::FieldText(w, IDC_STATUS) == "Executing programs.";
        EXPECT_TRUE(peer->Engine().OffHook());
        sim::PressButton(w, IDC_QUIT);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_TRUE(launched);
    EXPECT_EQ(demoAsked_, 2u);
    EXPECT_FALSE(peer->Engine().OffHook());   // the escape and ATH really hung up
    std::string out = sim::LineOutput();
    EXPECT_NE(out.find("guest\r\nwrong\r\nguest\r\nsecret\r\n"), std::string::npos) << out;
    EXPECT_EQ(ReadInt("Total", "Calls"), 1);
    EXPECT_EQ(ReadSession().find("wrong"), std::string::npos);   // typed answers are kept nowhere
}

}   // namespace
