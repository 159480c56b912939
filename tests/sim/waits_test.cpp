// The waits that may never end say once, on standard error and in the trace, what they
// wait for and what to check, at the moment the table gives; the status window keeps its own texts.
#include "tests/common/case_name.h"
#include "tests/sim/program_fixture.h"

namespace {

struct WaitCase {
    const char* what;
    std::string session;
    std::function<void(ScriptedModem&)> modem;
    int64_t quitMs;                  // the user's Quit: the run ends soon after
    std::vector<std::string> said;   // standard error's lines, without the program's name
    std::string status;              // the status field's text at the Quit
};

// A session that dials 5551234, with more keys of its "Modem" section.
std::string Dial(const std::string& modem = "") {
    return "[Modem]\nInit=AT&F\nOK=OK\n" + modem + "[Host]\nPhone=5551234\n";
}
const std::string DIAL = Dial();
const std::string SILENT_MODEM =
    "no answer from the modem on COM1 (simulated) after 10 tries: is it switched on, connected, at "
    "19200 "
    "bit/s?";
const std::string EMPTY_OK =
    "OK in the session file's [Modem] section is empty, so no answer of the modem is taken as OK "
    "and the initialisation repeats until Quit: set OK to the modem's answer to Init, usually OK";
const std::string DIAL_TIMEOUT =
    "no result from the modem within 5 s of dialling 5551234 (Dial timeout in [Modem]): dialling "
    "again; a redial after a timeout uses up no retry, so this goes on until Quit — is the number "
    "right, and the modem on the telephone line?";
const std::string ENDLESS_DIAL =
    "Dial timeout in [Modem] is -5, below 0, so no countdown runs: the dial waits for the "
    "modem's result for ever and is never dialled again; Quit ends the wait";
const std::string HELD_DIAL =
    "the dial command for 5551234 did not go out: the port took nothing for 2 s, its output "
    "held by XOFF from the modem (fOutX in [Comm]) or CTS low (OutxCtsFlow); dialling again "
    "every 5 s until Quit — is the modem switched on, and set to the same flow control?";
const std::string HALF_LINE =
    "the modem has answered Init \"AT&F\" 10 times without \"OK\" (OK in [Modem]), last with "
    "\"\\r\\nO\": the initialisation repeats until Quit — is OK the modem's whole answer, and the "
    "line at the modem's rate?";
const std::string SILENT_INIT =
    "the modem has not answered Init \"AT&F\" (in [Modem]) for 10 tries: the initialisation "
    "repeats until Quit — does the line run at the modem's rate?";
const std::string STEP_ONE =
    "login step 1 has waited 60 s for \"login:\" (Expect0 in [Login]): does the host send that "
    "text, spelt so? Quit ends the wait";

const std::string BY_ID = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

void Silent(ScriptedModem&) {}
// Takes the reset, then answers every Init with half a line: no OK ever.
void AnswersInitByHalves(ScriptedModem& m) {
    m.On("ATZ", "\r\nO");
    m.On("AT&F", "\r\nO");
}
// Takes the reset, then says nothing more.
void SilentAfterTheReset(ScriptedModem& m) { m.On("ATZ", "\r\nO"); }
// Takes the reset and the init; from the dial on the port takes nothing.
void HoldsTheDial(ScriptedModem& m) {
    AnswerReset(m);
    sim::At(2400, [] { sim::SetWriteAccepts(0); });
}
void AnswersTheDialogue(ScriptedModem& m) { AnswerUsualDialogue(m); }
void NeverAnswersTheDial(ScriptedModem& m) { AnswerReset(m); }

// The wake's eleventh "ATZ" goes out on tick 51 (25.5 s); the first init on tick 3; the
// first dial on tick 5 and its 5 s timeout on tick 16 (8 s); the script's first step
// begins on tick 7 (3.5 s), so its 60 s are up on tick 127 (63.5 s).
const WaitCase WAITS[] = {
    {"a silent modem, before its tenth try has run out",
     DIAL,
     Silent,
     25400,
     {},
     "Detecting modem..."},
    {"a silent modem", DIAL, Silent, 25600, {SILENT_MODEM}, "Detecting modem..."},
    {"a silent modem, said once", DIAL, Silent, 120000, {SILENT_MODEM}, "Detecting modem..."},
    {"COM2: at its rate",
     "[Comm]\nPort=COM2:\nSpeed=115200\n" + DIAL,
     Silent,
     26000,
     {"no answer from the modem on COM2 (simulated) after 10 tries: is it switched on, connected, "
      "at 115200 "
      "bit/s?"},
     "Detecting modem..."},
    {"an empty OK, at the first try",
     "[Modem]\nInit=AT&F\nOK=\n",
     AnswersTheDialogue,
     1600,
     {EMPTY_OK},
     "Initializing modem..."},
    {"an empty OK, said once",
     "[Modem]\nInit=AT&F\nOK=\n",
     AnswersTheDialogue,
     60000,
     {EMPTY_OK},
     "Initializing modem..."},
    {"a dial timeout, not before it",
     Dial("Dial timeout=5\n"),
     NeverAnswersTheDial,
     7900,
     {},
     "Dialing..."},
    {"a dial timeout, said at the first",
     Dial("Dial timeout=5\n"),
     NeverAnswersTheDial,
     8100,
     {DIAL_TIMEOUT},
     "Dialing..."},
    {"dial timeouts, said once",
     Dial("Dial timeout=5\n"),
     NeverAnswersTheDial,
     60000,
     {DIAL_TIMEOUT},
     "Dialing..."},
    {"a negative dial timeout, said at the first dial",
     Dial("Dial timeout=-5\n"),
     NeverAnswersTheDial,
     2600,
     {ENDLESS_DIAL},
     "Dialing..."},
    {"a negative dial timeout, said once",
     Dial("Dial timeout=-5\nMaxRetry=3\n"),
     [](ScriptedModem& m) {
         AnswerReset(m);
         m.On("ATDT5551234", "\r\nBUSY\r\n", 100, 1);
     },
     60000,
     {ENDLESS_DIAL},
     "Dialing..."},
    {"a silent modem on an adapter's by-id name, named whole",
     DIAL,
     [](ScriptedModem&) { sim::SetPortDevice("COM1", BY_ID); },
     25600,
     {"no answer from the modem on COM1 (" + BY_ID +
      ") after 10 tries: is it switched on, connected, at 19200 bit/s?"},
     "Detecting modem..."},
    // Init goes out every second: on tick 3 (1.5 s), its eleventh on tick 23 (11.5 s).
    {"Init answered by halves, before its tenth answer",
     DIAL,
     AnswersInitByHalves,
     11400,
     {},
     "Initializing modem..."},
    {"Init answered by halves",
     DIAL,
     AnswersInitByHalves,
     11600,
     {HALF_LINE},
     "Initializing modem..."},
    {"Init answered by halves, said once",
     DIAL,
     AnswersInitByHalves,
     60000,
     {HALF_LINE},
     "Initializing modem..."},
    {"Init never answered, said once",
     DIAL,
     SilentAfterTheReset,
     90000,
     {SILENT_INIT},
     "Initializing modem..."},
    // Before, the dial command held by XOFF was blamed on the number and the line.
    {"a dial command that does not go out, said once",
     Dial("Dial timeout=5\n"),
     HoldsTheDial,
     60000,
     {HELD_DIAL},
     "Dialing..."},
    {"redials after BUSY are no timeouts",
     Dial("Dial timeout=5\nMaxRetry=100\n"),
     [](ScriptedModem& m) {
         AnswerReset(m);
         m.On("ATDT5551234", "\r\nBUSY\r\n");
     },
     30000,
     {},
     "BUSY"},
    {"a login step, before its 60 s",
     DIAL + "[Login]\nExpect0=login:\n",
     AnswersTheDialogue,
     63400,
     {},
     "Running script - step 1"},
    {"a login step after 60 s",
     DIAL + "[Login]\nExpect0=login:\n",
     AnswersTheDialogue,
     63600,
     {STEP_ONE},
     "Running script - step 1"},
    {"a login step, said once",
     DIAL + "[Login]\nExpect0=login:\n",
     AnswersTheDialogue,
     200000,
     {STEP_ONE},
     "Running script - step 1"},
    {"each step that waits",
     DIAL + "[Login]\nExpect0=login:\nRespond0=guest\nExpect1=Password:\n",
     [](ScriptedModem& m) {
         AnswerUsualDialogue(m);
         m.SendAt(70000, "login: ");
     },
     200000,
     {STEP_ONE,
      "login step 2 has waited 60 s for \"Password:\" (Expect1 in [Login]): does the "
      "host send that text, spelt so? Quit ends the wait"},
     "Running script - step 2"},
    {"a step that waits for a refusal alone",
     DIAL + "[Login]\nExpect0=login:\nRespond0=guest\nWrong0=Go away\n",
     [](ScriptedModem& m) {
         AnswerUsualDialogue(m);
         m.SendAt(4000, "login: ");
     },
     70000,
     {"login step 2 has waited 60 s for \"Go away\" alone (Wrong0 in [Login]; Expect1 is empty): "
      "Quit ends the wait"},
     "Running script - step 2"},
    {"a usual call says nothing", DIAL, AnswersTheDialogue, 10000, {}, "Executing programs."},
};

void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.what; }

class WaitTest : public ProgramTest, public testing::WithParamInterface<WaitCase> {};

std::vector<std::string> OwnLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    const std::string prefix = "velmora-dialer: ";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
    return out;
}

TEST_P(WaitTest, SaysOnceWhatItWaitsFor) {
    const WaitCase& c = GetParam();
    SCOPED_TRACE(c.what);
    sim::AddPort("COM2", modem_);
    const std::string trace = dir_ + "/trace.log";
    sim::TraceTo(trace, AppTracedFields);
    WriteSession(c.session);
    c.modem(*modem_);
    std::string status;
    sim::At(c.quitMs, [&status] {
        status = sim::FieldText(sim::FindDialog("#1"), IDC_STATUS);
        sim::PressButton(sim::FindDialog("#1"), IDC_QUIT);
    });
    testing::internal::CaptureStderr();
    Run();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_EQ(OwnLines(said), c.said);
    // The trace has the same lines, as notes.
    std::vector<std::string> notes;
    std::istringstream lines(Slurp(trace));
    for (std::string line; std::getline(lines, line);) {
        const size_t event = line.find(' ') + 1;
        if (line.compare(event, 5, "note ") == 0) notes.push_back(line.substr(event + 5));
    }
    EXPECT_EQ(notes, c.said);
    // The window keeps its own texts: the waits are on standard error alone.
    EXPECT_EQ(status, c.status);
    EXPECT_TRUE(Of(sim::Rec::MessageBox).empty());
    EXPECT_EQ(sim::ExitStatus(), 0);
}
INSTANTIATE_TEST_SUITE_P(Table, WaitTest, testing::ValuesIn(WAITS), CaseName<WaitCase>);

}   // namespace
