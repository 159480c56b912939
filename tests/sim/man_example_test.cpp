// The session file of velmora-session(5)'s EXAMPLE, taken from the page as a user copies
// it, against a provider of the simulator's engine: it must log in, ask only for the
// password and start pppd. Before, its Expect2=PPP without a Respond2 put up a second,
// unlabelled question once the host said PPP.
#include <fstream>
#include <sstream>

#include "tests/sim/program_fixture.h"

namespace {

// The text of a manual page's section `heading`, its requests (".nf", ".RS") left out and
// the escapes a session file can hold ("\-") written as the page shows them.
std::string ManSection(const std::string& page, const std::string& heading) {
    std::ifstream in(page);
    std::string text, line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind(".SH", 0) == 0) {
            inside = line == ".SH " + heading;
            continue;
        }
        if (!inside || line.rfind(".", 0) == 0) continue;
        for (size_t at; (at = line.find("\\-")) != std::string::npos;) line.replace(at, 2, "-");
        text += line + "\n";
    }
    return text;
}

// The provider the example calls: 555-0100 connects, the host asks for the user and the
// password and then starts PPP.
const char PROVIDER[] =
    "[Modem]\nEcho=1\nVerbose=1\nAnswerDelay=150\n"
    "[Dial]\nConnectDelay=3000\nNumber0=5550100\nResult0=CONNECT 33600\n"
    "[Host]\nBanner=\"\\r\\nMy provider\\r\\n\"\nPrompt0=\"login: \"\nExpect0=jdoe\n"
    "Prompt1=\"Password: \"\nExpect1=secret\nRefusal=\"Login incorrect\\r\\n\"\n"
    "Welcome=\"PPP session from 10.0.0.1 to 10.0.0.2 beginning....\\r\\n~\\x7d\\x23\"\n";

using ManExampleTest = ProgramTest;

TEST_F(ManExampleTest, TheSessionPagesExampleAsksOnlyForThePasswordAndStartsPppd) {
    const std::string example = ManSection(VELMORA_MAN_DIR "/velmora-session.5", "EXAMPLE");
    ASSERT_NE(example.find("[Login]\n"), std::string::npos) << example;
    // Up to the words after it: the page goes on below the file.
    WriteSession(example.substr(0, example.find("More are in")));

    const std::string config = dir_ + "/provider.ini";
    std::ofstream(config) << PROVIDER;
    modemsim::Config provider;
    std::string error;
    ASSERT_TRUE(modemsim::LoadConfig(config.c_str(), provider, error)) << error;
    auto peer = std::make_shared<EnginePeer>(provider);
    sim::AddPort("COM1", peer);
    int asked = 0;
    sim::OnDialogOpen([&](HWND dialog, const std::string& name) {
        if (name != "#2") return;
        ++asked;
        sim::At(sim::Now() + 1500, [dialog] {
            sim::TypeText(dialog, IDC_ANSWER, "secret");
            sim::PressButton(dialog, IDOK);
        });
    });
    QuitAfterTheHandOver(peer);
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_TRUE(executingAtQuit_);
    EXPECT_EQ(asked, 1) << "the password alone is asked for";
    std::vector<std::string> started;
    for (const sim::Record& r : Of(sim::Rec::Started)) started.push_back(r.text);
    EXPECT_EQ(started, (std::vector<std::string>{"/usr/sbin/pppd call provider"}));
    const std::string out = sim::LineOutput();
    EXPECT_NE(out.find("ATZ\r\nAT&C1&D2\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("jdoe\r\nsecret\r\n"), std::string::npos) << out;
    EXPECT_EQ(ReadInt("Total", "Calls"), 1);
}

}   // namespace
