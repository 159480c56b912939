// The directory's client of a dialer's call (tools/common/dialer_call.h) against the
// dialer's own side of it (platform/desktop/call_bus.h), on a private session bus: the two
// are held together here, so that a change of a name, a property or an error on either
// side fails. The dialer's side is offered for this test's own process.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>
#include <string>

#include "platform/desktop/call_bus.h"
#include "tools/common/dialer_call.h"

namespace {

bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class DialerCallTest : public ::testing::Test {
protected:
    void SetUp() override {
        FILE* daemon = popen(
            "dbus-daemon --session --fork --print-address=1 --print-pid=1 "
            "--address=unix:tmpdir=/tmp",
            "r");
        ASSERT_NE(daemon, nullptr);
        char address[512] = {};
        char pid[32] = {};
        ASSERT_NE(fgets(address, sizeof address, daemon), nullptr);
        ASSERT_NE(fgets(pid, sizeof pid, daemon), nullptr);
        pclose(daemon);
        address_ = QString::fromUtf8(address).trimmed();
        daemonPid_ = std::stoi(pid);
        QDBusConnection dialerBus = QDBusConnection::connectToBus(address_, "dialer-side");
        ASSERT_TRUE(dialerBus.isConnected());
        // No window: every command finds it closed.
        dialer_ = new desktop::CallObject(nullptr, 104, nullptr);
        dialer_->Set("Host", QStringLiteral("Velmora BBS"));
        dialer_->Set("State", QStringLiteral("waking"));
        dialer_->Attach(dialerBus);
        QDBusConnection clientBus = QDBusConnection::connectToBus(address_, "client-side");
        ASSERT_TRUE(clientBus.isConnected());
        client_ = new DialerCall(clientBus, getpid());
        QObject::connect(client_, &DialerCall::Gone, [this] { gone_ = true; });
        QObject::connect(client_, &DialerCall::Refused,
                         [this](const QString& name, const QString&) { refused_ = name; });
    }
    void TearDown() override {
        delete client_;
        delete dialer_;
        QDBusConnection::disconnectFromBus("client-side");
        QDBusConnection::disconnectFromBus("dialer-side");
        if (daemonPid_ > 0) kill(daemonPid_, SIGTERM);
    }

    QString address_;
    int daemonPid_ = 0;
    desktop::CallObject* dialer_ = nullptr;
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
    delete dialer_;
    dialer_ = nullptr;
    QDBusConnection::disconnectFromBus("dialer-side");
    EXPECT_TRUE(WaitUntil([&] { return gone_; }));
    EXPECT_FALSE(client_->Known());
}

}   // namespace
