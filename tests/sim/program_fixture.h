// Runs the whole program in the simulated build: a session file in a temporary folder,
// a scripted modem on "COM1", and helpers that turn the records into per-tick rows.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/close.h"
#include "platform/profile.h"
#include "platform/sim/sim.h"
#include "sequencer/core.h"
#include "sequencer/modem.h"
#include "sequencer/script.h"
#include "sequencer/waits.h"
#include "serial/line.h"
#include "serial/port.h"
#include "tests/common/case_name.h"
#include "session/session.h"
#include "stats/stats.h"
#include "tools/modemsim/hayes.h"

// A modem that answers whole lines: a rule says which line (the text before CR LF) gets
// which reply, how long after it arrives, and in how many pieces.
class ScriptedModem : public sim::Peer {
public:
    struct Rule {
        std::string line;
        std::string reply;
        int64_t delayMs;
        int times;   // -1: every time
    };

    void On(std::string line, std::string reply, int64_t delayMs = 100, int times = -1) {
        rules_.push_back(Rule{std::move(line), std::move(reply), delayMs, times});
    }
    // Bytes that arrive at a given time whatever was sent.
    void SendAt(int64_t timeMs, std::string bytes) { due_.emplace(timeMs, std::move(bytes)); }

    void Received(int64_t nowMs, std::string_view bytes) override {
        // An escape text goes out as a block of its own, without a line end.
        if (pending_.empty() && bytes == "+++") {
            lines_.push_back("+++");
            return;
        }
        pending_ += bytes;
        size_t end;
        while ((end = pending_.find("\r\n")) != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 2);
            lines_.push_back(line);
            for (Rule& r : rules_) {
                if (r.line != line || r.times == 0) continue;
                if (r.times > 0) --r.times;
                due_.emplace(nowMs + r.delayMs, r.reply);
                break;
            }
        }
    }
    std::string TakeOutput(int64_t nowMs) override {
        std::string out;
        while (!due_.empty() && due_.begin()->first <= nowMs) {
            out += due_.begin()->second;
            due_.erase(due_.begin());
        }
        return out;
    }
    int64_t NextEventMs() const override { return due_.empty() ? INT64_MAX : due_.begin()->first; }

    const std::vector<std::string>& Lines() const { return lines_; }

private:
    std::vector<Rule> rules_;
    std::multimap<int64_t, std::string> due_;
    std::string pending_;
    std::vector<std::string> lines_;
};

// The modem simulator's engine as the line's peer: the demo modem and BBS.
class EnginePeer : public sim::Peer {
public:
    explicit EnginePeer(modemsim::Config config) : engine_(std::move(config)) {}
    void Received(int64_t nowMs, std::string_view bytes) override { engine_.Receive(nowMs, bytes); }
    std::string TakeOutput(int64_t nowMs) override { return engine_.TakeOutput(nowMs); }
    int64_t NextEventMs() const override { return engine_.NextEventMs(); }
    modemsim::Engine& Engine() { return engine_; }

private:
    modemsim::Engine engine_;
};

// What one tick showed: the fields' texts after it, and what went out during it.
struct TickRow {
    int tick;
    std::string sent;
    std::string status;
    std::string timeout;
    std::string retries;
};

inline std::ostream& operator<<(std::ostream& os, const TickRow& r) {
    return os << "{tick " << r.tick << ", sent \"" << r.sent << "\", status \"" << r.status
              << "\", timeout \"" << r.timeout << "\", retries \"" << r.retries << "\"}";
}
inline bool operator==(const TickRow& a, const TickRow& b) {
    return a.tick == b.tick && a.sent == b.sent && a.status == b.status && a.timeout == b.timeout &&
           a.retries == b.retries;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        Restart();
        char tmpl[] = "/tmp/velmora-sim-XXXXXX";
        const char* made = mkdtemp(tmpl);
        ASSERT_NE(made, nullptr);
        dir_ = made;
        path_ = dir_ + "/session.ini";
    }
    // A new run of the program on the same session file: fresh program state, a fresh
    // simulation and modem.
    void Restart() {
        Session = {};
        App = {};
        Closing = {};
        Port = {};
        Line = {};
        Sequencer = {};
        Modem = {};
        Script = {};
        Waits = {};
        Stats = {};
        sim::Reset();
        modem_ = std::make_shared<ScriptedModem>();
        sim::AddPort("COM1", modem_);
        sim::SetTimeLimit(10 * 60 * 1000);
    }
    void TearDown() override { RemoveDir(); }
    void RemoveDir() {
        if (dir_.empty()) return;
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "could not remove " << dir_;
        dir_.clear();
    }

    void WriteSession(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string ReadSession() const { return Slurp(path_); }
    int ReadInt(const char* section, const char* key, int16_t def = -999) const {
        return static_cast<int16_t>(GetPrivateProfileInt(section, key, def, path_.c_str()));
    }

    int16_t Run() { return sim::RunWinMain(&AppModule, path_.c_str()); }

    // The user presses Quit in the status window at a given time.
    static void QuitAt(int64_t timeMs) {
        sim::At(timeMs, [] { sim::PressButton(sim::FindDialog("#1"), IDC_QUIT); });
    }

    // The user presses Quit at 60 s of a call that has been handed over to its programs;
    // the line must still be up then. executingAtQuit_: the status line read "Executing
    // programs." at that moment.
    void QuitAfterTheHandOver(std::shared_ptr<EnginePeer> peer) {
        sim::At(60000, [this, peer] {
            HWND w = sim::FindDialog("#1");
            executingAtQuit_ = sim::FieldText(w, IDC_STATUS) == "Executing programs.";
            EXPECT_TRUE(peer->Engine().OffHook());
            sim::PressButton(w, IDC_QUIT);
        });
    }

    // Records of one kind, optionally of one field id.
    static std::vector<sim::Record> Of(sim::Rec kind, int id = -1) {
        std::vector<sim::Record> out;
        for (const auto& r : sim::Records())
            if (r.kind == kind && (id < 0 || r.id == id)) out.push_back(r);
        return out;
    }
    // The writes to a field during one tick, in order.
    static std::vector<std::string> FieldWrites(int tick, int id) {
        std::vector<std::string> out;
        for (const auto& r : sim::Records())
            if (r.kind == sim::Rec::Field && r.id == id && r.tick == tick) out.push_back(r.text);
        return out;
    }
    static TickRow Row(int tick) {
        TickRow row{tick, "", "", "", ""};
        for (const auto& r : sim::Records()) {
            if (r.tick > tick) break;
            if (r.kind == sim::Rec::Sent && r.tick == tick) row.sent += r.text;
            if (r.kind != sim::Rec::Field) continue;
            if (r.id == IDC_STATUS) row.status = r.text;
            if (r.id == IDC_TIMEOUT) row.timeout = r.text;
            if (r.id == IDC_RETRIES) row.retries = r.text;
        }
        return row;
    }
    static void ExpectTicks(const std::vector<TickRow>& expected) {
        for (const TickRow& want : expected) EXPECT_EQ(Row(want.tick), want);
    }
    // Time of the n-th TIMER_TICK (1-based): the window opens at 0, ticks every 500 ms.
    static int64_t TickTime(int n) { return 500LL * n; }

    static std::string Slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // The demo: the example session against the example modem and BBS on COM1; the
    // prompt is answered 1.5 s after it opens with the next of the answers.
    std::shared_ptr<EnginePeer> StartDemo(std::vector<std::string> answers) {
        const std::string examples = VELMORA_EXAMPLES_DIR;
        modemsim::Config config;
        std::string error;
        if (!modemsim::LoadConfig((examples + "/modemsim.ini").c_str(), config, error))
            ADD_FAILURE() << error;
        auto peer = std::make_shared<EnginePeer>(config);
        sim::AddPort("COM1", peer);
        WriteSession(Slurp(examples + "/demo.ini"));
        demoAnswers_ = std::move(answers);
        demoAsked_ = 0;
        sim::OnDialogOpen([this](HWND dialog, const std::string& name) {
            if (name != "#2") return;
            sim::At(sim::Now() + 1500, [this, dialog] {
                sim::TypeText(dialog, IDC_ANSWER, demoAnswers_.at(demoAsked_++));
                sim::PressButton(dialog, IDOK);
            });
        });
        return peer;
    }

    std::string dir_;
    std::string path_;
    std::shared_ptr<ScriptedModem> modem_;
    std::vector<std::string> demoAnswers_;
    size_t demoAsked_ = 0;   // answers typed so far
    bool executingAtQuit_ = false;
};

// A modem that takes the usual reset and initialisation (100 ms after each command).
inline void AnswerReset(ScriptedModem& m) {
    m.On("ATZ", "\r\nOK\r\n");
    m.On("AT&F", "\r\nOK\r\n");
}

// A modem that answers the usual dialogue at once (100 ms after each command), and takes
// the hang-up.
inline void AnswerUsualDialogue(ScriptedModem& m, const std::string& dial = "ATDT5551234") {
    AnswerReset(m);
    m.On(dial, "\r\nCONNECT 33600\r\n");
    m.On("ATH", "\r\nOK\r\n");
}
