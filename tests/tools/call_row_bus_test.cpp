// A directory's row following a dialer's call on a private session bus, against the
// dialer's own side of it (platform/desktop/call_bus.h): the row's text follows each change
// the dialer offers, Escape's cancel stops at the connect, and the run's end keeps what
// the call told, past the dialer's leaving the bus, with a failed hang-up said only where
// the call ended on it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDBusConnection>

#include <functional>
#include <vector>

#include "tests/common/case_name.h"
#include "tests/common/private_bus.h"
#include "tests/tools/dialer_side.h"
#include "tools/directory/call_row.h"

namespace {

class CallRowOnABus : public DialerSide {
protected:
    void SetUp() override {
        DialerSide::SetUp();
        if (HasFatalFailure()) return;
        call_ = new DialerCall(ClientBus(), getpid());
        row_ = new CallRow(call_);
        ASSERT_TRUE(WaitUntil([&] { return row_->Followed(); }));
    }
    void TearDown() override {
        delete row_;
        delete call_;
        DialerSide::TearDown();
    }
    // The dialer offers state; true once the row says text.
    bool Offered(const char* state, const QString& text) {
        dialer_->Set("State", QString::fromUtf8(state));
        return WaitUntil([&] { return row_->Now().Text() == text; });
    }
    void DialerEndsAndTheRowSeesIt() {
        DialerEnds();
        WaitUntil([&] { return !row_->Followed(); });
    }

    DialerCall* call_ = nullptr;
    CallRow* row_ = nullptr;
};

TEST_F(CallRowOnABus, FollowsTheCallAndKeepsWhatItToldPastItsEnd) {
    EXPECT_TRUE(row_->StillDialling());
    dialer_->Set("RetriesLeft", 2);
    EXPECT_TRUE(Offered("dialling", QStringLiteral("Dialling 555-1234, 2 retries left")));
    EXPECT_TRUE(row_->StillDialling());
    dialer_->Set("Step", 2);
    EXPECT_TRUE(Offered("logging-in", QStringLiteral("Logging in, step 2")));
    EXPECT_FALSE(row_->StillDialling());
    dialer_->Set("LastWords", QStringLiteral("Login incorrect"));
    dialer_->Set("CallSeconds", 61u);
    EXPECT_TRUE(Offered("programs", QStringLiteral("Programs running, call time 00:01:01 — the "
                                                   "host's last words: Login incorrect")));
    // Escape, pressed to leave something else, never ends a call that stands.
    EXPECT_FALSE(row_->StillDialling());
    EXPECT_TRUE(Offered("ended", QStringLiteral("Closing… — the host's last words: Login "
                                                "incorrect")));
    DialerEndsAndTheRowSeesIt();
    RunOutcome ended;
    ended.state = RunOutcome::State::Ended;
    EXPECT_EQ(row_->Ended(ended).Text(),
              QStringLiteral("Ended — the host's last words: Login incorrect"));
}

// The states the call went through to its end, and whether its end says the hang-up failed.
struct EndCase {
    const char* what;
    std::vector<const char*> states;
    bool hangUpFailed;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

const EndCase END_CASES[] = {
    {"a Quit that hung up", {"programs", "hanging-up", "ended"}, false},
    {"a close on a failed hang-up", {"programs", "hang-up-failed", "ended"}, true},
    // The port could not be had at first; the Quit after it got it and hung up.
    {"a failed hang-up that a Quit then made good",
     {"programs", "hang-up-failed", "hanging-up", "ended"},
     false},
};

class CallRowBusEnd : public CallRowOnABus, public testing::WithParamInterface<EndCase> {};

TEST_P(CallRowBusEnd, SaysAFailedHangUpOnlyWhereTheCallEndedOnIt) {
    for (const char* state : GetParam().states) {
        dialer_->Set("State", QString::fromUtf8(state));
        DialerCall::State offered;
        offered.state = QString::fromUtf8(state);
        ASSERT_TRUE(WaitUntil([&] { return row_->Now().Text() == CallText(offered); }));
    }
    DialerEndsAndTheRowSeesIt();
    RunOutcome ended;
    ended.state = RunOutcome::State::Ended;
    EXPECT_EQ(row_->Ended(ended).hangUpFailed, GetParam().hangUpFailed);
}
INSTANTIATE_TEST_SUITE_P(Ends, CallRowBusEnd, testing::ValuesIn(END_CASES), CaseName<EndCase>);

}   // namespace
