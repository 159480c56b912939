// A D-Bus session bus of a test's own (dbus-daemon --session, its socket in /tmp), so that
// a test's names and signals meet no other program's; the daemon ends with the object.
//
//   PrivateBus bus;  ASSERT_TRUE(bus.Start());
//   QDBusConnection::connectToBus(bus.Address(), "a side")
//   WaitUntil(done)   the event loop run (where the bus's answers come) until done(), 10 s
//                     at most; done()
#pragma once

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <cstdio>
#include <functional>
#include <string>

inline bool WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

class PrivateBus {
public:
    PrivateBus() = default;
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }

    bool Start() {
        FILE* daemon = popen(
            "dbus-daemon --session --fork --print-address=1 --print-pid=1 "
            "--address=unix:tmpdir=/tmp",
            "r");
        if (daemon == nullptr) return false;
        char address[512] = {};
        char pid[32] = {};
        const bool read = fgets(address, sizeof address, daemon) != nullptr &&
                          fgets(pid, sizeof pid, daemon) != nullptr;
        pclose(daemon);
        if (!read) return false;
        address_ = QString::fromUtf8(address).trimmed();
        pid_ = std::stoi(pid);
        return !address_.isEmpty();
    }
    const QString& Address() const { return address_; }

private:
    QString address_;
    int pid_ = 0;
};
