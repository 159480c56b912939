// The table of session keys against what the program really reads: whole calls run with
// every read of the session file recorded, and each read must be a key of the table with
// its default and buffer size, and every key of the table must be read by one of them.
#include <cstring>
#include <set>

#include "platform/common/profile_lines.h"
#include "tests/sim/program_fixture.h"
#include "tools/common/key_value.h"
#include "tools/common/keys.h"

namespace {

struct Read {
    std::string section;
    std::string key;
    bool text;
    std::string textDefault;
    int intDefault;
    int size;
};

std::vector<Read> g_reads;
std::string g_sessionPath;

void Record(const char* section, const char* key, const char* textDefault, int16_t intDefault,
            int16_t size, const char* file) {
    if (file == nullptr || g_sessionPath != file) return;   // the simulator's own file
    g_reads.push_back(
        {section, key, textDefault != nullptr, textDefault ? textDefault : "", intDefault, size});
}

class KeysTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        g_reads.clear();
        g_sessionPath = path_;
        ProfileReadHook = Record;
    }
    void TearDown() override {
        ProfileReadHook = nullptr;
        ProgramTest::TearDown();
    }
    // The table entry that a read is, exactly as the program spells the name; null if none.
    const SessionKey* EntryFor(const Read& r) const {
        for (size_t i = 0; i < SessionKeyCount; ++i) {
            const SessionKey& k = SessionKeys[i];
            std::string_view name = k.name;
            size_t mark = name.find("%i");
            bool named =
                mark == std::string_view::npos
                    ? r.key == name
                    : r.key.compare(0, mark, name.substr(0, mark)) == 0 && KeyMatches(k, r.key);
            if (r.section != k.section || !named || r.text != (k.use == KeyUse::Text)) continue;
            if (r.text ? r.textDefault != k.textDefault : r.intDefault != k.intDefault) continue;
            int size = k.size;
            if (k.sizeRule == KeySize::AfterDialPrefix) {
                char dial[DIAL_BUFFER];
                GetPrivateProfileString("Modem", "Dial", "ATDT", dial, sizeof dial, path_.c_str());
                size = DIAL_BUFFER - static_cast<int>(std::strlen(dial));
            }
            if (r.size == size) return &k;
        }
        return nullptr;
    }
};

TEST_F(KeysTest, EveryReadOfWholeCallsIsInTheTableAndEveryKeyIsRead) {
    std::set<const SessionKey*> seen;
    auto checkReads = [&](const char* call) {
        SCOPED_TRACE(call);
        EXPECT_FALSE(g_reads.empty());
        for (const Read& r : g_reads) {
            const SessionKey* k = EntryFor(r);
            if (!k) {
                ADD_FAILURE() << "not in the table: [" << r.section << "] " << r.key << ", "
                              << (r.text ? "text \"" + r.textDefault + "\", size " +
                                               std::to_string(r.size)
                                         : "integer " + std::to_string(r.intDefault));
            }
            seen.insert(k);
        }
    };

    // The demo: its modem and BBS, a refused password typed again, the launch, the quit.
    {
        StartDemo({"wrong", "secret"});
        QuitAt(60000);
        Run();
        EXPECT_EQ(demoAsked_, 2u);
        checkReads("demo");
    }

    // A busy line redialled, a script with a refusal and Goto, programs started, a quit:
    // a new run of the program, on a new session file.
    Restart();
    g_reads.clear();
    WriteSession(
        "[Comm]\nPort=COM1\nSpeed=9600\n[Modem]\nInit=AT&F\nOK=OK\nDial=ATDP\nMaxRetry=2\n"
        "[Host]\nName=Two\nPhone=5551234\n"
        "[Login]\nExpect0=login:\nRespond0=guest\nExpect1=Password:\nRespond1=bad\n"
        "Wrong1=incorrect\nGoto1=0\nExpect2=$\nSecret2=0\n"
        "[Execute]\nProgram0=first\nProgram1=second\n");
    modem_->On("ATZ", "\r\nOK\r\n");
    modem_->On("AT&F", "\r\nOK\r\n");
    modem_->On("ATDP5551234", "\r\nBUSY\r\n", 100, 1);
    modem_->On("ATDP5551234", "\r\nCONNECT 9600\r\n");
    modem_->SendAt(6000, "login: ");
    modem_->On("guest", "Password: ", 100, 1);
    modem_->On("bad", "Login incorrect\r\nlogin: ", 100, 1);
    modem_->On("guest", "Password: ", 100, 1);
    modem_->On("bad", "$ ", 100, 1);
    sim::OnDialogOpen([](HWND dialog, const std::string& name) {
        if (name == "#2") sim::At(sim::Now() + 500, [dialog] { sim::PressButton(dialog, IDOK); });
    });
    QuitAt(40000);
    Run();
    EXPECT_FALSE(sim::StartedPrograms().empty());
    checkReads("busy, refusal, programs");

    for (size_t i = 0; i < SessionKeyCount; ++i) {
        EXPECT_TRUE(seen.count(&SessionKeys[i]))
            << "never read: [" << SessionKeys[i].section << "] " << SessionKeys[i].name
            << (SessionKeys[i].sizeRule == KeySize::AfterDialPrefix ? " (dialled)" : "");
    }
}

// The table's dial result texts, which velmora-probe writes into its skeleton, are the
// texts the dial state loads: each key into the slot the table gives it, every slot once.
TEST_F(KeysTest, DialResultKeysAreTheTextsOfTheDialSlots) {
    std::string modem = "[Comm]\nPort=COM1\n[Host]\nPhone=5551234\n[Modem]\nInit=AT&F\nOK=OK\n";
    std::vector<const SessionKey*> bySlot(DIAL_SLOTS, nullptr);
    for (size_t i = 0; i < SessionKeyCount; ++i) {
        const SessionKey& k = SessionKeys[i];
        if (k.dialSlot < 0) continue;
        ASSERT_LT(k.dialSlot, DIAL_SLOTS) << k.name;
        EXPECT_EQ(bySlot[k.dialSlot], nullptr) << k.name << " shares a slot";
        bySlot[k.dialSlot] = &k;
        modem += std::string(k.name) + "=T-" + k.name + "\n";
    }
    WriteSession(modem);
    AnswerReset(*modem_);   // the dial gets no answer
    QuitAt(5000);
    Run();
    for (int16_t slot = 0; slot < DIAL_SLOTS; ++slot) {
        SCOPED_TRACE(slot);
        ASSERT_NE(bySlot[slot], nullptr) << "no key of the table for this slot";
        EXPECT_EQ(std::string(Line.ResponseSlots[slot]), std::string("T-") + bySlot[slot]->name);
    }
}

// The longest dial timeout the tools know (velmora-check warns above it) is the longest
// the sequencer counts: one second more is held to it, and it is kept as it is.
TEST_F(KeysTest, TheLongestWaitIsTheSequencersLongestCountdown) {
    for (int timeout : {LONGEST_WAIT + 1, static_cast<int>(LONGEST_WAIT)}) {
        SCOPED_TRACE(timeout);
        Restart();
        WriteSession("[Comm]\nPort=COM1\n[Modem]\nInit=AT&F\nOK=OK\nDial timeout=" +
                     std::to_string(timeout) + "\n[Host]\nPhone=5551234\n");
        AnswerReset(*modem_);
        QuitAt(TickTime(6) + 100);
        Run();
        EXPECT_EQ(Row(5).status, "Dialing...");
        EXPECT_EQ(Row(5).timeout, std::to_string(LONGEST_WAIT));
    }
}

// The tools' reader of a key's value gives what the program's own reads give, for every
// key of the table: the default of a key missing or empty, a text cut to its buffer, blanks
// and quotes taken off, a number wrapped to 16 bits or cut at its first letter.
TEST_F(KeysTest, TheToolsReadEveryKeyAsTheProgramReadsIt) {
    struct Values {
        const char* what;
        std::string value;   // every key's, or none for a file without keys
        bool present = true;
    };
    const Values FILES[] = {
        {"every key missing", "", false},
        {"every key empty", ""},
        {"every value longer than any buffer", std::string(300, '7')},
        {"blanks and quotes around the value", "  \"  12 ; quoted  \"  "},
        {"a number beyond 16 bits", "70000"},
        {"a negative number", "-4"},
        {"a number followed by letters", "12abc"},
    };
    for (const Values& f : FILES) {
        SCOPED_TRACE(f.what);
        std::string text, section;
        for (size_t i = 0; i < SessionKeyCount && f.present; ++i) {
            const SessionKey& k = SessionKeys[i];
            if (section != k.section) text += "[" + (section = k.section) + "]\n";
            text += std::string(PatternWord(k)) + (IsPattern(k) ? "3" : "") + "=" + f.value + "\n";
        }
        WriteSession(text);
        for (size_t i = 0; i < SessionKeyCount; ++i) {
            const SessionKey& k = SessionKeys[i];
            if (k.sizeRule != KeySize::Fixed) continue;   // the dial command's own share
            const std::string key = std::string(PatternWord(k)) + (IsPattern(k) ? "3" : "");
            SCOPED_TRACE(std::string(k.section) + " " + key);
            const auto held = common::ProfileTextValue(text, k.section, key);
            if (k.use == KeyUse::Text) {
                std::vector<char> buffer(static_cast<size_t>(k.size));
                GetPrivateProfileString(k.section, key.c_str(), k.textDefault, buffer.data(),
                                        k.size, path_.c_str());
                EXPECT_EQ(ReadKeyText(k.section, key, held), std::string(buffer.data()));
            } else {
                EXPECT_EQ(ReadKeyInt(k.section, key, held),
                          ReadInt(k.section, key.c_str(), k.intDefault));
            }
        }
    }
    // A key the table does not list has no buffer and no default to take.
    EXPECT_EQ(ReadKeyText("Host", "Colour", std::string(300, 'b')), std::string(300, 'b'));
    EXPECT_EQ(ReadKeyText("Host", "Colour", std::nullopt), "");
    EXPECT_EQ(ReadKeyInt("Host", "Colour", std::nullopt), 0);
    EXPECT_EQ(ReadKeyInt("Host", "Colour", "70000"), 4464);
}

}   // namespace
