// The demo session against the demo modem and BBS (the simulator's engine), in virtual
// time: the two example files must keep working together.
#include "tests/sim/program_fixture.h"

namespace {

using DemoCallTest = ProgramTest;

TEST_F(DemoCallTest, LogsInAfterARefusedPasswordThenHangsUpOnQuit) {
    auto peer = StartDemo({"wrong", "secret"});
    QuitAfterTheHandOver(peer);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_TRUE(executingAtQuit_);
    EXPECT_EQ(demoAsked_, 2u);
    EXPECT_FALSE(peer->Engine().OffHook());   // the escape and ATH really hung up
    std::string out = sim::LineOutput();
    EXPECT_NE(out.find("guest\r\nwrong\r\nguest\r\nsecret\r\n"), std::string::npos) << out;
    EXPECT_EQ(ReadInt("Total", "Calls"), 1);
    EXPECT_EQ(ReadSession().find("wrong"), std::string::npos);   // typed answers are kept nowhere
}

}   // namespace
