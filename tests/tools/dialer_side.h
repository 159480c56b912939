// The dialer's side of a call on a private session bus, for the tests of what follows it
// (DialerCall, the directory's row): the dialer's own object (platform/desktop/call_bus.h),
// with no window, so that every command finds it closed, offered for this test's own
// process, on its "dialer-side" connection; a client connects with ClientBus().
//
//   dialer_->Set(property, value)   the dialer offers a change
//   DialerEnds()                     its process ends: the object and its name go
#pragma once

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QString>

#include "platform/desktop/call_bus.h"
#include "tests/common/private_bus.h"

class DialerSide : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bus_.Start());
        QDBusConnection dialerBus = QDBusConnection::connectToBus(bus_.Address(), "dialer-side");
        ASSERT_TRUE(dialerBus.isConnected());
        dialer_ = new desktop::CallObject(nullptr, 104, nullptr);
        dialer_->Set("Host", QStringLiteral("Velmora BBS"));
        dialer_->Set("Number", QStringLiteral("555-1234"));
        dialer_->Set("State", QStringLiteral("waking"));
        dialer_->Attach(dialerBus);
    }
    void TearDown() override {
        delete dialer_;
        QDBusConnection::disconnectFromBus("client-side");
        QDBusConnection::disconnectFromBus("dialer-side");
    }
    QDBusConnection ClientBus() {
        QDBusConnection bus = QDBusConnection::connectToBus(bus_.Address(), "client-side");
        EXPECT_TRUE(bus.isConnected());
        return bus;
    }
    void DialerEnds() {
        delete dialer_;
        dialer_ = nullptr;
        QDBusConnection::disconnectFromBus("dialer-side");
    }

    PrivateBus bus_;
    desktop::CallObject* dialer_ = nullptr;
};
