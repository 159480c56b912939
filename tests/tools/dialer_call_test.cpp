// The directory's client of a dialer's call (tools/common/dialer_call.h) against the
// dialer's own side of it (platform/desktop/call_bus.h), on a private session bus: the two
// are held together here, so that a change of a name, a property or an error on either
// side fails. The dialer's side is offered for this test's own process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDBusConnection>

#include "tests/common/private_bus.h"
#include "tests/tools/dialer_side.h"
#include "tools/common/dialer_call.h"

namespace {

class DialerCallTest : public DialerSide {
protected:
    void SetUp() override {
        DialerSide::SetUp();
        if (HasFatalFailure()) return;
        client_ = new DialerCall(ClientBus(), getpid());
        QObject::connect(client_, &DialerCall::Gone, [this] { gone_ = true; });
        QObject::connect(client_, &DialerCall::Refused,
                         [this](const QString& name, const QString&) { refused_ = name; });
    }
    void TearDown() override {
        delete client_;
        DialerSide::TearDown();
    }

    DialerCall* client_ = nullptr;
    bool gone_ = false;
    QString refused_;
};

TEST_F(DialerCallTest, FollowsWhatTheDialerOffersWithoutPolling) {
    ASSERT_TRUE(WaitUntil([&] { return client_->Known(); }));
    EXPECT_EQ(client_->Current().host, "Velmora BBS");
    EXPECT_EQ(client_->Current().state, "waking");
    dialer_->Set("State", QStringLiteral("dialling"));
    dialer_->Set("RetriesLeft", 3);
    dialer_->Set("ProgramFailures", QStringList{"Program1: exited with status 127"});
    EXPECT_TRUE(WaitUntil([&] { return client_->Current().retriesLeft == 3; }));
    EXPECT_EQ(client_->Current().state, "dialling");
    EXPECT_TRUE(WaitUntil([&] { return !client_->Current().programFailures.isEmpty(); }));
    EXPECT_EQ(client_->Current().programFailures, QStringList{"Program1: exited with status 127"});
}

TEST_F(DialerCallTest, CommandTheDialerCannotTakeComesBackRefused) {
    ASSERT_TRUE(WaitUntil([&] { return client_->Known(); }));
    client_->Quit();
    EXPECT_TRUE(WaitUntil([&] { return !refused_.isEmpty(); }));
    EXPECT_EQ(refused_, "org.velmora.dialer.Error.Ended");
}

TEST_F(DialerCallTest, DialerThatLeavesTheBusIsGone) {
    ASSERT_TRUE(WaitUntil([&] { return client_->Known(); }));
    // The dialer's process ends: its connection, and with it its name, goes.
    DialerEnds();
    EXPECT_TRUE(WaitUntil([&] { return gone_; }));
    EXPECT_FALSE(client_->Known());
}

}   // namespace
