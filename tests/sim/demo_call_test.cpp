// The demo session against the demo modem and BBS (the simulator's engine), in virtual
// time: the two example files must keep working together.
#include "tests/sim/program_fixture.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

using DemoCallTest = ProgramTest;

TEST_F(DemoCallTest, LogsInAfterARefusedPasswordThenHangsUpOnQuit) {
    const std::string examples = VELMORA_EXAMPLES_DIR;
    modemsim::Config config;
    std::string error;
    ASSERT_TRUE(modemsim::LoadConfig((examples + "/modemsim.ini").c_str(), config, error)) << error;
    auto peer = std::make_shared<EnginePeer>(config);
    sim::AddPort("COM1", peer);
    WriteSession(Slurp(examples + "/demo.ini"));

    std::vector<std::string> answers = {"wrong", "secret"};
    size_t asked = 0;
    sim::OnDialogOpen([&](HWND dialog, const std::string& name) {
        if (name != "#2") return;
        sim::At(sim::Now() + 1500, [&, dialog] {
            sim::TypeText(dialog, IDC_ANSWER, answers.at(asked++));
            sim::PressButton(dialog, IDOK);
        });
    });
    bool launched = false;
    sim::At(60000, [&] {
        HWND w = sim::FindDialog("#1");
        launched = sim::FieldText(w, IDC_STATUS) == "Executing programs.";
        EXPECT_TRUE(peer->engine().OffHook());
        sim::PressButton(w, IDC_QUIT);
    });
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_TRUE(launched);
    EXPECT_EQ(asked, 2u);
    EXPECT_FALSE(peer->engine().OffHook());   // the escape and ATH really hung up
    std::string out = sim::LineOutput();
    EXPECT_NE(out.find("guest\r\nwrong\r\nguest\r\nsecret\r\n"), std::string::npos) << out;
    EXPECT_EQ(ReadInt("Total", "Calls"), 1);
    EXPECT_EQ(ReadSession().find("wrong"), std::string::npos);   // typed answers are kept nowhere
}

}   // namespace
