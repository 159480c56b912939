// Port set-up from the session's "Comm" keys, sends, and the response matcher, on the
// simulated line.
#include <climits>
#include <cstring>
#include <functional>

#include "tests/common/case_name.h"
#include "tests/sim/program_fixture.h"

namespace {

// The line between the program and a peer, with room for only so many more bytes: once
// they are taken, writes take nothing until the test lets the line drain again, or, for a
// line that only pauses, the next write stalls and the line is back at once.
class NarrowLine : public sim::Peer {
public:
    explicit NarrowLine(std::shared_ptr<sim::Peer> peer) : peer_(std::move(peer)) {}
    void Allow(size_t bytes) {
        room_ = bytes;
        Limit();
    }
    void PauseAfter(size_t bytes) {
        pauses_ = true;
        Allow(bytes);
    }
    void Drain() {
        room_ = SIZE_MAX;
        sim::SetWriteAccepts(-1);
    }
    void Received(int64_t nowMs, std::string_view bytes) override {
        peer_->Received(nowMs, bytes);
        if (room_ == SIZE_MAX) return;
        room_ -= std::min(room_, bytes.size());
        Limit();
    }
    std::string TakeOutput(int64_t nowMs) override { return peer_->TakeOutput(nowMs); }
    int64_t NextEventMs() const override { return peer_->NextEventMs(); }

private:
    void Limit() {
        if (room_ == 0 && pauses_) {
            sim::StallWrites(1);
            Drain();
            return;
        }
        sim::SetWriteAccepts(static_cast<int16_t>(std::min<size_t>(room_, INT16_MAX)));
    }

    std::shared_ptr<sim::Peer> peer_;
    size_t room_ = SIZE_MAX;
    bool pauses_ = false;
};

// What went out, the modem-control calls and the closes, in order.
std::vector<std::string> LineEvents() {
    std::vector<std::string> out;
    for (const auto& r : sim::Records()) {
        if (r.kind == sim::Rec::Sent) {
            if (!out.empty() && out.back().rfind("sent ", 0) == 0)
                out.back() += r.text;
            else
                out.push_back("sent " + r.text);
        }
        if (r.kind == sim::Rec::ModemControl) out.push_back(r.text);
        if (r.kind == sim::Rec::PortClosed) out.push_back("closed");
    }
    return out;
}

class LineTest : public ProgramTest {
protected:
    void Open(const std::string& session = "") {
        WriteSession(session);
        ASSERT_EQ(CheckSessionFile(path_.c_str()), 1);
        ASSERT_EQ(SetupPort(), 1);
    }
    void Slots(std::vector<std::string> texts) {
        for (size_t i = 0; i < texts.size(); ++i)
            std::strcpy(Line.ResponseSlots[i], texts[i].c_str());
    }
    static std::string Queued() {
        std::string rest;
        while (InputWaiting()) rest += static_cast<char>(ReadChar());
        return rest;
    }
};

struct MatchCase {
    const char* what;
    std::vector<std::string> slots;
    int16_t count;
    std::vector<std::string> arrivals;   // one MatchResponses call after each
    std::vector<int16_t> results;
    std::string leftQueued;
};
const MatchCase MATCH_CASES[] = {
    {"a repeated first letter is not tried again", {"BUSY"}, 1, {"BBUSY"}, {0}, ""},
    {"a text after another byte", {"BUSY"}, 1, {"XBUSY"}, {1}, ""},
    {"a short text's repeated first letter", {"OK"}, 1, {"OOK"}, {0}, ""},
    {"a text that overlaps itself", {"ABAC"}, 1, {"ABABAC"}, {0}, ""},
    {"a text split over two reads", {"CONNECT"}, 1, {"CONN", "ECT"}, {0, 1}, ""},
    {"letters of another case", {"connect"}, 1, {"CONNECT"}, {0}, ""},
    {"two texts ended by one byte: the first slot", {"OK", "K"}, 2, {"OK"}, {1}, ""},
    {"the second slot alone", {"OK", "K"}, 2, {"K"}, {2}, ""},
    {"the last slot past empty ones",
     {"BUSY", "", "", "", "CONNECT"},
     5,
     {"\r\nCONNECT 33600\r\n"},
     {5},
     " 33600\r\n"},
    {"a zero byte within the text", {"OK"}, 1, {std::string("O\0K", 3), "OK"}, {0, 1}, ""},
    // Slot 1 is not tested with count 1, however its text arrives.
    {"a slot beyond the count", {"OK", "NO"}, 1, {"NO"}, {0}, ""},
    // A match returns at once; the next call goes on with what is still queued.
    {"a match leaves the rest queued", {"OK"}, 1, {"OKOK"}, {1}, "OK"},
};
class Matcher : public LineTest, public testing::WithParamInterface<MatchCase> {};

TEST_P(Matcher, FindsTextsByteByByteWithoutRetryingAfterAMismatch) {
    const MatchCase& c = GetParam();
    SCOPED_TRACE(c.slots[0] + " in " + c.arrivals[0]);
    Open();
    Slots(c.slots);
    for (size_t i = 0; i < c.arrivals.size(); ++i) {
        sim::Arrive("COM1", c.arrivals[i]);
        SCOPED_TRACE(c.arrivals[i]);
        EXPECT_EQ(MatchResponses(c.count), c.results[i]);
    }
    EXPECT_EQ(Queued(), c.leftQueued);
}
INSTANTIATE_TEST_SUITE_P(Table, Matcher, testing::ValuesIn(MATCH_CASES), CaseName<MatchCase>);

TEST_F(LineTest, FirstCallClearsAllCountersAndEmptySlotsAreLeftAlone) {
    Open();
    EXPECT_EQ(Line.MatchProgress[0], 0xFFFF);
    Line.MatchProgress[7] = 3;
    EXPECT_EQ(MatchResponses(1), 0);   // no input: only the first-call clearing
    for (uint16_t p : Line.MatchProgress) EXPECT_EQ(p, 0);

    Slots({"", "BUSY"});
    Line.MatchProgress[0] = 2;   // the counter of an empty slot is not touched
    sim::Arrive("COM1", "BU");
    EXPECT_EQ(MatchResponses(2), 0);
    EXPECT_EQ(Line.MatchProgress[0], 2);
    EXPECT_EQ(Line.MatchProgress[1], 2);
    sim::Arrive("COM1", "SY");
    EXPECT_EQ(MatchResponses(2), 2);
    for (uint16_t p : Line.MatchProgress) EXPECT_EQ(p, 0);
}

TEST_F(LineTest, SessionKeysLandInTheLineSettings) {
    Open(
        "[Comm]\nPort=com1:\nSpeed=-16000\nDatabits=264\nParity=258\nStopBits=2\n"
        "RlsTimeout=100\nCtsTimeout=-1\nDsrTimeout=300\n"
        "fRtsDisable=3\nfParity=1\nOutxCtsFlow=2\nOutxDsrFlow=1\nfDtrDisable=5\n"
        "fOutX=2\nfInX=3\nfDtrFlow=1\nfRtsFlow=4\n");
    DCB d = sim::LastSettings("COM1");
    EXPECT_EQ(d.BaudRate, 49536);   // the 16-bit value read as unsigned
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, 2);
    EXPECT_EQ(d.StopBits, 2);
    EXPECT_EQ(d.RlsTimeout, 100);
    EXPECT_EQ(d.CtsTimeout, 0xFFFF);
    EXPECT_EQ(d.DsrTimeout, 300);
    EXPECT_EQ(d.fBinary, 1u);
    EXPECT_EQ(d.fRtsDisable, 1u);
    EXPECT_EQ(d.fParity, 1u);
    EXPECT_EQ(d.fOutxCtsFlow, 0u);
    EXPECT_EQ(d.fOutxDsrFlow, 1u);
    EXPECT_EQ(d.fDtrDisable, 1u);
    EXPECT_EQ(d.fOutX, 0u);
    EXPECT_EQ(d.fInX, 1u);
    EXPECT_EQ(d.fDtrflow, 1u);
    EXPECT_EQ(d.fRtsflow, 0u);
    EXPECT_EQ(d.XonChar, 0x11);
    EXPECT_EQ(d.XoffChar, 0x13);
    EXPECT_EQ(d.XonLim, 100);
    EXPECT_EQ(d.XoffLim, 900);
    EXPECT_EQ(std::string(Port.PortName), "com1:");
}

struct SpeedCase {
    const char* text;
    UINT rate;
};
const SpeedCase SPEED_CASES[] = {
    {"115200", 49664}, {"230400", 33792}, {"76800", 11264}, {"57600", 57600}, {"14400", 14400}};
class WideSpeed : public LineTest, public testing::WithParamInterface<SpeedCase> {};

// The port layer takes a standard rate less a multiple of 65536 as that rate.
TEST_P(WideSpeed, ReachesThePortAsItsRemainder) {
    const SpeedCase& c = GetParam();
    SCOPED_TRACE(c.text);
    Open(std::string("[Comm]\nSpeed=") + c.text + "\n");
    EXPECT_EQ(sim::LastSettings("COM1").BaudRate, c.rate);
}
INSTANTIATE_TEST_SUITE_P(Table, WideSpeed, testing::ValuesIn(SPEED_CASES),
                         [](const testing::TestParamInfo<SpeedCase>& info) {
                             return CaseName(std::string("speed ") + info.param.text);
                         });

TEST_F(LineTest, EmptyCommSectionGivesTheDefaults) {
    Open();
    DCB d = sim::LastSettings("COM1");
    EXPECT_EQ(std::string(Port.PortName), "COM1:");
    EXPECT_EQ(d.BaudRate, 19200);
    EXPECT_EQ(d.ByteSize, 8);
    EXPECT_EQ(d.Parity, 0);
    EXPECT_EQ(d.StopBits, 0);
    EXPECT_EQ(d.fOutxCtsFlow, 1u);
    EXPECT_EQ(d.fOutX, 1u);
    EXPECT_EQ(d.fInX, 0u);
    EXPECT_EQ(d.fDtrDisable, 0u);
    EXPECT_EQ(d.fRtsDisable, 0u);
    EXPECT_EQ(d.fParity, 0u);
    EXPECT_EQ(d.fOutxDsrFlow, 0u);
    EXPECT_EQ(d.fDtrflow, 0u);
    EXPECT_EQ(d.fRtsflow, 0u);
    EXPECT_EQ(d.fBinary, 1u);
    EXPECT_EQ(d.fDummy + d.fPeChar + d.fNull + d.fChEvt + d.fDummy2, 0u);
    EXPECT_EQ(d.RlsTimeout + d.CtsTimeout + d.DsrTimeout + d.TxDelay, 0);
    EXPECT_EQ(d.PeChar + d.EofChar + d.EvtChar, 0);
    auto opened = Of(sim::Rec::PortOpened);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].detail, "8192/1024");
}

TEST_F(LineTest, SixCharacterPortNameLosesItsLastCharacter) {
    sim::AddPort("COM10", modem_);
    Open("[Comm]\nPort=COM10:\n");
    EXPECT_EQ(std::string(Port.PortName), "COM10");
    EXPECT_TRUE(sim::PortIsOpen("COM10"));
}

TEST_F(LineTest, SecondSetupWhileOpenReadsNothingAndCloseKeepsTheId) {
    Open("[Comm]\nSpeed=2400\n");
    uint16_t id = Port.PortId;
    WriteSession("[Comm]\nSpeed=9600\n");
    EXPECT_EQ(SetupPort(), 1);
    EXPECT_EQ(sim::LastSettings("COM1").BaudRate, 2400);
    ClosePort();
    EXPECT_EQ(Port.PortOpen, 0);
    EXPECT_EQ(Port.PortId, id);
    EXPECT_EQ(SetupPort(), 1);
    EXPECT_EQ(sim::LastSettings("COM1").BaudRate, 9600);
}

TEST_F(LineTest, RefusedSettingsEndInOneBoxAndReleaseThePort) {
    WriteSession("[Comm]\nDatabits=9\n");
    ASSERT_EQ(CheckSessionFile(path_.c_str()), 1);
    EXPECT_EQ(SetupPort(), 0);
    EXPECT_EQ(Port.PortOpen, 0);
    EXPECT_EQ(Of(sim::Rec::MessageBox).size(), 1u);
    EXPECT_FALSE(sim::PortIsOpen("COM1"));   // so a later set-up is not refused by our own open
    WriteSession("");
    EXPECT_EQ(SetupPort(), 1);
}

TEST_F(LineTest, SendsGoOutWholeAndNotAtAllWhileThePortIsClosed) {
    Open();
    SendLine("");
    SendLine("ATZ");
    SendBlock("+++", 3);
    SendBlock("x", 0);
    EXPECT_EQ(sim::LineOutput(), "\r\nATZ\r\n+++");
    ClosePort();
    SendLine("ATH");
    DeviceHangup();
    EXPECT_EQ(sim::LineOutput(), "\r\nATZ\r\n+++");
    EXPECT_TRUE(Of(sim::Rec::Ignored).empty());   // not even tried on the closed port
}

TEST_F(LineTest, SendGivesUpWhenThePortTakesNothing) {
    Open();
    sim::SetWriteAccepts(2);
    SendLine("ATDT5551234");
    EXPECT_EQ(sim::LineOutput(), "ATDT5551234\r\n");
    sim::SetWriteAccepts(0);
    SendLine("ATH");   // returns: a port that accepts nothing does not hold the program
    EXPECT_EQ(sim::LineOutput(), "ATDT5551234\r\n");
}

// A text the line stops taking part-way gets no line end (the modem would act on a cut
// command), also when the line is back at once after its stall. While the line takes
// nothing, only the first send waits its stall; once it drains, sends go out whole again.
struct CutCase {
    const char* text;
    size_t room;
    bool pauses;   // the line is back right after one stall
    std::string sent;
};
const CutCase CUT_CASES[] = {
    {"ATDT5551234", 6, false, "ATDT55"},
    {"ATDT5551234", 0, false, ""},
    {"ATZ", 3, false, "ATZ"},
    {"ATZ", 4, false, "ATZ\r"},
    {"ATZ", 5, false, "ATZ\r\n"},
    {"ATDT5551234", 6, true, "ATDT55"},
    {"ATDT5551234", 0, true, ""},
    {"ATZ", 3, true, "ATZ"},
};
class CutText : public LineTest, public testing::WithParamInterface<CutCase> {};

TEST_P(CutText, GetsNoLineEndAndLaterSendsGiveUpAtOnce) {
    const CutCase& c = GetParam();
    SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.room) +
                 (c.pauses ? ", pauses" : ""));
    auto line = std::make_shared<NarrowLine>(modem_);
    sim::AddPort("COM1", line);
    Open();
    if (c.pauses)
        line->PauseAfter(c.room);
    else
        line->Allow(c.room);
    SendLine(c.text);
    SendLine("ATH");
    SendBlock("+++", 3);
    std::string sent = c.sent + (c.pauses ? "ATH\r\n+++" : "");
    EXPECT_EQ(sim::LineOutput(), sent);
    line->Drain();
    SendLine("ATH");
    EXPECT_EQ(sim::LineOutput(), sent + "ATH\r\n");
    EXPECT_EQ(Of(sim::Rec::Stalled).size(), 1u);   // one wait, however many sends follow
}
INSTANTIATE_TEST_SUITE_P(Table, CutText, testing::ValuesIn(CUT_CASES),
                         [](const testing::TestParamInfo<CutCase>& info) {
                             const CutCase& c = info.param;
                             return CaseName(std::string(c.text) + " in " + std::to_string(c.room) +
                                             (c.pauses ? " then pauses" : " then holds"));
                         });

TEST_F(LineTest, DeviceHangupSendsTheSessionLineThenClosesThePort) {
    Open();
    DeviceHangup();
    EXPECT_EQ(sim::LineOutput(), "+++ATH\r\n");
    EXPECT_EQ(Port.PortOpen, 0);
    EXPECT_FALSE(sim::PortIsOpen("COM1"));
}

// The close that ends the program drops DTR after the device hang-up line, so that a
// modem that took that line as data hangs up all the same; the close before the launched
// programs, and a close while the port is theirs, leave DTR alone.
const char DTR_SESSION[] =
    "[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n[Login]\nExpect0=login:\n"
    "Respond0=guest\n[Execute]\nProgram0=pppd\n";
const std::string DTR_DIALOGUE = "sent ATZ\r\nAT&F\r\nATDT5551234\r\n";
struct DtrCase {
    const char* what;
    std::string login;   // replaces the session's script when set
    std::function<void()> schedule;
    std::vector<std::string> events;
};
const DtrCase DTR_CASES[] = {
    {"close request during the script",
     "",
     [] { sim::At(5000, [] { sim::RequestClose(sim::FindDialog("#1")); }); },
     {DTR_DIALOGUE + "+++ATH\r\n", "CLRDTR", "closed"}},
    {"Quit after the launch",
     "Expect0=\n",
     [] { sim::At(6000, [] { sim::PressButton(sim::FindDialog("#1"), IDC_QUIT); }); },
     {DTR_DIALOGUE, "closed", "sent +++ATH\r\n+++ATH\r\n", "CLRDTR", "closed"}},
    {"close request after the launch",
     "Expect0=\n",
     [] { sim::At(6000, [] { sim::RequestClose(sim::FindDialog("#1")); }); },
     {DTR_DIALOGUE, "closed"}},
};
class ProgramClose : public LineTest, public testing::WithParamInterface<DtrCase> {};

TEST_P(ProgramClose, OnlyTheLastDropsDtrAfterTheDeviceHangupLine) {
    const DtrCase& c = GetParam();
    SCOPED_TRACE(c.what);
    std::string text = DTR_SESSION;
    if (!c.login.empty())
        text.replace(text.find("Expect0="), text.find("[Execute]") - text.find("Expect0="),
                     c.login);
    WriteSession(text);
    AnswerUsualDialogue(*modem_);
    c.schedule();
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_EQ(LineEvents(), c.events);
}
INSTANTIATE_TEST_SUITE_P(Table, ProgramClose, testing::ValuesIn(DTR_CASES), CaseName<DtrCase>);

// A peer that stops taking bytes during the login script: the cut answer gets no line
// end, the line freezes the program for one stall only, and the hang-up that follows
// gives up at once and still drops DTR; a line that drains again before the Quit takes
// the hang-up whole.
class StalledScript : public LineTest, public testing::WithParamInterface<bool> {};

TEST_P(StalledScript, CostsOneStallAndTheCloseStillDropsDtr) {
    const bool drains = GetParam();
    SCOPED_TRACE(drains ? "drains again" : "never drains");
    WriteSession(
        "[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n[Login]\nExpect0=login:\n"
        "Respond0=guest\nExpect1=Password:\n");
    AnswerUsualDialogue(*modem_);
    auto line = std::make_shared<NarrowLine>(modem_);
    sim::AddPort("COM1", line);
    modem_->SendAt(3600, "\r\nlogin: ");
    sim::At(3550, [line] { line->Allow(2); });
    if (drains) sim::At(5000, [line] { line->Drain(); });
    sim::At(6000, [] { sim::PressButton(sim::FindDialog("#1"), IDC_QUIT); });
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(sim::TimedOut());
    std::vector<std::string> events = {DTR_DIALOGUE + "gu", "CLRDTR", "closed"};
    if (drains) events[0] += "+++ATH\r\n+++ATH\r\n";
    EXPECT_EQ(LineEvents(), events);
    EXPECT_EQ(Of(sim::Rec::Stalled).size(), 1u);
}
INSTANTIATE_TEST_SUITE_P(Table, StalledScript, testing::Bool(),
                         BoolCaseNames("drains again", "never drains"));

}   // namespace
