// The line double itself, preloaded into this test (ctest sets LD_PRELOAD): the test
// plays the simulator's side through the shared file of tools/modemsim/lines.h and the
// program's side through the calls that a serial port answers.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/linedouble/doubled_pty.h"
#include "tests/linedouble/termios2.h"
#include "tools/modemsim/lines.h"

using Clock = std::chrono::steady_clock;
using linedouble::GET2;
using linedouble::SET2;
using linedouble::SPEED_OTHER;
using linedouble::Termios2;

namespace {

int Elapsed(Clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

class LineDouble : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(line.shared, nullptr);
        master = line.master;
        slavePath = line.slavePath;
        shared = line.shared;
        slave = OpenSlave();
        ASSERT_GE(slave, 0);
        int lines = 0;
        ASSERT_EQ(ioctl(slave, TIOCMGET, &lines), 0)
            << "the line double is not preloaded (LD_PRELOAD)";
    }
    void TearDown() override {
        if (slave >= 0) close(slave);
    }

    int OpenSlave(int flags = O_NONBLOCK) {
        return open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | flags);
    }

    int Lines() {
        int lines = -1;
        EXPECT_EQ(ioctl(slave, TIOCMGET, &lines), 0);
        return lines;
    }

    bool Nudged() { return line.Nudged(); }

    Termios2 Speeds() {
        Termios2 t{};
        EXPECT_EQ(ioctl(slave, GET2, &t), 0);
        return t;
    }

    void SetCflag(tcflag_t set, tcflag_t clear) {
        Termios2 t = Speeds();
        t.c_cflag = (t.c_cflag & ~clear) | set;
        ASSERT_EQ(ioctl(slave, SET2, &t), 0);
    }

    DoubledPty line;
    int master = -1;
    int slave = -1;
    std::string slavePath;
    modemlines::Shared* shared = nullptr;
};

TEST_F(LineDouble, ModemControlCallsDriveDtrAndRtsAndReadTheModemsLines) {
    // Open raised DTR and RTS, as a serial driver does.
    EXPECT_EQ(Lines(), TIOCM_DTR | TIOCM_RTS | TIOCM_DSR | TIOCM_CTS);
    EXPECT_TRUE(Nudged());
    struct Case {
        const char* what;
        unsigned long request;
        int arg;
        int dte;
        bool nudged;
    };
    const Case cases[] = {
        {"DTR dropped", TIOCMBIC, TIOCM_DTR, TIOCM_RTS, true},
        {"dropped again: no change, no nudge", TIOCMBIC, TIOCM_DTR, TIOCM_RTS, false},
        {"DTR raised", TIOCMBIS, TIOCM_DTR, TIOCM_DTR | TIOCM_RTS, true},
        {"both set low, the modem's lines untouched", TIOCMSET, TIOCM_CTS, 0, true},
        {"RTS alone", TIOCMSET, TIOCM_RTS, TIOCM_RTS, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int arg = c.arg;
        ASSERT_EQ(ioctl(slave, c.request, &arg), 0);
        EXPECT_EQ(static_cast<int>(shared->dte.load()), c.dte);
        EXPECT_EQ(Lines(), c.dte | TIOCM_DSR | TIOCM_CTS);
        EXPECT_EQ(Nudged(), c.nudged);
    }
    modemlines::SetDce(*shared, TIOCM_CAR | TIOCM_RNG);
    EXPECT_EQ(Lines(), TIOCM_RTS | TIOCM_CAR | TIOCM_RNG);
    serial_icounter_struct counts{};
    ASSERT_EQ(ioctl(slave, TIOCGICOUNT, &counts), 0);
    EXPECT_EQ(counts.cts, 2);   // up at the start, down now
    EXPECT_EQ(counts.dsr, 2);
    EXPECT_EQ(counts.rng, 1);
    EXPECT_EQ(counts.dcd, 1);

    // Any other terminal keeps what it has: a pseudo-terminal has no modem lines.
    int lines = 0;
    EXPECT_EQ(ioctl(master, TIOCMGET, &lines), -1);
    EXPECT_EQ(errno, ENOTTY);
}

// Like a serial driver: the last close drops DTR and RTS when HUPCL is set, and only
// then; B0 drops them and a rate raises them again.
TEST_F(LineDouble, HangUpOnCloseAndAtZeroSpeed) {
    SetCflag(0, HUPCL);
    ASSERT_EQ(close(slave), 0);
    EXPECT_EQ(shared->dte.load(), unsigned{TIOCM_DTR | TIOCM_RTS}) << "no HUPCL: DTR stays";
    slave = OpenSlave();
    const int second = OpenSlave();
    ASSERT_GE(second, 0);
    SetCflag(HUPCL, 0);
    ASSERT_EQ(close(second), 0);
    EXPECT_EQ(shared->dte.load(), unsigned{TIOCM_DTR | TIOCM_RTS}) << "another still open";
    ASSERT_EQ(close(slave), 0);
    EXPECT_EQ(shared->dte.load(), 0u) << "the last close with HUPCL";
    slave = OpenSlave();
    EXPECT_EQ(shared->dte.load(), unsigned{TIOCM_DTR | TIOCM_RTS});

    termios t{};
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    cfsetspeed(&t, B0);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    EXPECT_EQ(shared->dte.load(), 0u);
    cfsetspeed(&t, B9600);
    ASSERT_EQ(tcsetattr(slave, TCSANOW, &t), 0);
    EXPECT_EQ(shared->dte.load(), unsigned{TIOCM_DTR | TIOCM_RTS});
}

// What a CP210x-like adapter (a CP2104) reads back for a rate asked for with BOTHER
// and with its Bnnn constant, where there is one: the rate its divisor of 48 MHz gives;
// the Bnnn bits are the constant within 2 % of that, or BOTHER where BOTHER was asked.
TEST_F(LineDouble, RatesReadBackAsTheAdapterTakesThem) {
    struct Case {
        unsigned asked;
        speed_t code;   // 0: none
        unsigned taken;
        speed_t codeTaken;
    };
    const Case cases[] = {
        {300, B300, 300, B300},
        {1200, B1200, 1200, B1200},
        {9600, B9600, 9600, B9600},
        {12345, 0, 12345, 0},
        {14400, 0, 14397, 0},
        {19200, B19200, 19200, B19200},
        {38400, B38400, 38400, B38400},
        {57600, B57600, 57553, B57600},
        {115200, B115200, 115384, B115200},
        {230400, B230400, 230769, B230400},
        {460800, B460800, 461538, B460800},
        {921600, B921600, 923076, B921600},
        {100, 0, 300, 0},                         // below the slowest rate
        {4000000, B4000000, 2000000, B2000000},   // above the fastest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        Termios2 t = Speeds();
        t.c_cflag = (t.c_cflag & ~(CBAUD | CIBAUD)) | SPEED_OTHER;
        t.c_ispeed = t.c_ospeed = c.asked;
        ASSERT_EQ(ioctl(slave, SET2, &t), 0);
        Termios2 taken = Speeds();
        EXPECT_EQ(taken.c_ospeed, c.taken);
        EXPECT_EQ(taken.c_ispeed, c.taken);
        EXPECT_EQ(taken.c_cflag & CBAUD, SPEED_OTHER);
        if (c.code == 0) continue;

        t.c_cflag = (t.c_cflag & ~(CBAUD | CIBAUD)) | c.code;
        ASSERT_EQ(ioctl(slave, SET2, &t), 0);
        taken = Speeds();
        EXPECT_EQ(taken.c_ospeed, c.taken);
        EXPECT_EQ(taken.c_cflag & CBAUD, c.codeTaken);
        termios old{};
        ASSERT_EQ(tcgetattr(slave, &old), 0);
        EXPECT_EQ(cfgetospeed(&old), c.codeTaken);
    }
}

// CTS low holds the output while CRTSCTS is set: nothing leaves, a non-blocking write
// fails with EAGAIN, poll reports no room, and CTS coming back lets it all go on.
TEST_F(LineDouble, CtsLowHoldsTheOutputUnderHardwareFlowControl) {
    SetCflag(CRTSCTS, 0);
    modemlines::SetDce(*shared, TIOCM_DSR);
    EXPECT_EQ(write(slave, "AT\r", 3), -1);
    EXPECT_EQ(errno, EAGAIN);
    pollfd room{slave, POLLOUT, 0};
    auto start = Clock::now();
    EXPECT_EQ(poll(&room, 1, 200), 0);
    EXPECT_GE(Elapsed(start), 190);
    char got[16];
    EXPECT_EQ(read(master, got, sizeof got), -1) << "nothing reached the other side";

    // Without CRTSCTS, CTS does not matter.
    SetCflag(0, CRTSCTS);
    EXPECT_EQ(write(slave, "A", 1), 1);
    EXPECT_EQ(read(master, got, sizeof got), 1);
    SetCflag(CRTSCTS, 0);

    // CTS comes back while poll and a blocking write wait: both go on at once.
    std::thread modem([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        modemlines::SetDce(*shared, TIOCM_DSR | TIOCM_CTS);
    });
    start = Clock::now();
    room.revents = 0;
    EXPECT_EQ(poll(&room, 1, 5000), 1);
    EXPECT_TRUE(room.revents & POLLOUT);
    EXPECT_LT(Elapsed(start), 4000);
    modem.join();

    modemlines::SetDce(*shared, TIOCM_DSR);
    const int blocking = OpenSlave(0);
    ASSERT_GE(blocking, 0);
    std::thread again([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        modemlines::SetDce(*shared, TIOCM_DSR | TIOCM_CTS);
    });
    start = Clock::now();
    EXPECT_EQ(write(blocking, "AT\r", 3), 3);
    EXPECT_GE(Elapsed(start), 250);
    again.join();
    close(blocking);
    pollfd in{master, POLLIN, 0};
    ASSERT_EQ(poll(&in, 1, 2000), 1);
    EXPECT_EQ(read(master, got, sizeof got), 3);
}

TEST_F(LineDouble, ModemStatusWaitEndsOnAChangeOfTheLinesAskedFor) {
    std::thread modem([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        modemlines::SetDce(*shared, TIOCM_DSR);   // CTS goes: not asked for
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        modemlines::SetDce(*shared, TIOCM_DSR | TIOCM_CAR);
    });
    const auto start = Clock::now();
    EXPECT_EQ(ioctl(slave, TIOCMIWAIT, TIOCM_CD | TIOCM_RNG), 0);
    EXPECT_GE(Elapsed(start), 250);
    modem.join();
    EXPECT_EQ(Lines() & TIOCM_CAR, TIOCM_CAR);
}

}   // namespace
