// The termios port layer on a line with modem lines: the pseudo-terminal of the test with
// the line double preloaded (ctest sets LD_PRELOAD), reached as "COM7". Where a bare
// pseudo-terminal refuses the modem-control calls (ENOTTY) and takes every rate exactly,
// this line shows what DTR and RTS do and reads rates back as a CP210x-like adapter does.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/comm.h"
#include "platform/common/device_speed.h"
#include "tests/common/session_dcb.h"
#include "tests/common/standard_error.h"
#include "tests/linedouble/doubled_pty.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

void RunEventLoopFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

class CommLines : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(line.shared, nullptr);
        fs::create_directories(line.dir / "velmora" / "dosdevices");
        fs::create_directories(line.dir / "lock");
        fs::create_symlink(line.slavePath, line.dir / "velmora" / "dosdevices" / "com7");
        setenv("XDG_CONFIG_HOME", line.dir.c_str(), 1);
        setenv("VELMORA_LOCK_DIR", (line.dir / "lock").c_str(), 1);
        // The device comes with HUPCL, as a serial port usually does.
        const int fd = open(line.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        termios t{};
        ASSERT_EQ(tcgetattr(fd, &t), 0);
        t.c_cflag |= HUPCL;
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        int lines = 0;
        ASSERT_EQ(ioctl(fd, TIOCMGET, &lines), 0)
            << "the line double is not preloaded (LD_PRELOAD)";
        ASSERT_EQ(close(fd), 0);   // HUPCL: DTR and RTS low, as on a port nobody holds
        ASSERT_EQ(line.Dte(), 0u);
    }
    void TearDown() override {
        for (int16_t id = 0; id < 16; ++id) CloseComm(id);
    }

    // The port opened and set up; -1 when either failed.
    int16_t Open(const DCB& settings) {
        const int16_t id = OpenComm("COM7", 8192, 1024);
        if (id < 0) return -1;
        DCB dcb = settings;
        dcb.Id = static_cast<BYTE>(id);
        return SetCommState(&dcb) == 0 ? id : -1;
    }

    DoubledPty line;
};

// DTR and RTS while the port is set up: DTR up unless fDtrDisable; RTS up unless
// fRtsDisable, and left to the driver (up since the open) under RTS/CTS flow control.
TEST_F(CommLines, SettingsRaiseOrLowerDtrAndRts) {
    struct Case {
        const char* what;
        bool dtrDisable, rtsDisable, ctsFlow;
        unsigned dte;
    };
    const Case cases[] = {
        {"the defaults", false, false, true, TIOCM_DTR | TIOCM_RTS},
        {"fDtrDisable", true, false, true, TIOCM_RTS},
        {"fRtsDisable without RTS/CTS", false, true, false, TIOCM_DTR},
        {"fRtsDisable under RTS/CTS: the driver's", false, true, true, TIOCM_DTR | TIOCM_RTS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DCB dcb = SessionDefaults(0);
        dcb.fDtrDisable = c.dtrDisable;
        dcb.fRtsDisable = c.rtsDisable;
        dcb.fOutxCtsFlow = c.ctsFlow;
        const int16_t id = Open(dcb);
        ASSERT_GE(id, 0);
        EXPECT_EQ(line.Dte(), c.dte);
        // The close before the follow-on programs: no DTR drop, and the HUPCL the device
        // came with is kept off, so the call they take over stays up.
        ASSERT_EQ(CloseComm(id), 0);
        EXPECT_EQ(line.Dte(), c.dte);
    }
}

// The final close: DTR drops (where a bare pseudo-terminal answers ENOTTY) and stays low
// through the close, which gives the device its HUPCL back; a SETDTR in between makes
// the close an ordinary one again.
TEST_F(CommLines, DtrDropOfTheFinalCloseReachesTheModem) {
    int16_t id = Open(SessionDefaults(0));
    ASSERT_GE(id, 0);
    line.Nudged();
    ASSERT_EQ(EscapeCommFunction(id, CLRDTR), 0);
    EXPECT_EQ(line.Dte(), unsigned{TIOCM_RTS});
    EXPECT_TRUE(line.Nudged()) << "the modem's side hears of it at once";
    ASSERT_EQ(EscapeCommFunction(id, SETDTR), 0);
    EXPECT_EQ(line.Dte(), unsigned{TIOCM_DTR | TIOCM_RTS});

    ASSERT_EQ(EscapeCommFunction(id, CLRDTR), 0);
    const auto dropped = Clock::now();
    ASSERT_EQ(CloseComm(id), 0);
    EXPECT_GE(Clock::now() - dropped, std::chrono::milliseconds(COMM_DTR_DROP_MS - 50))
        << "DTR held low for the modem to see";
    EXPECT_EQ(line.Dte(), 0u) << "the device's own HUPCL drops RTS too";
}

// The modem's lines as GetCommModemStatus reads them, and the carrier watch: a line is
// gone when carrier goes off after it came on while the port was open (AT&C1 at the end
// of a call), not when carrier that was on from the open goes off (a call found standing
// and ended by the DTR drop, the hang-up after the follow-on programs), nor ever with a
// modem that holds carrier on (AT&C0). Before, a lost carrier went unnoticed and the
// call's clock ran on.
TEST_F(CommLines, CarrierLostOnlyAfterItCameOnWhileOpen) {
    struct Case {
        const char* what;
        std::vector<bool> carrier;   // DCD at the open, then each change
        int16_t gone;
    };
    const Case cases[] = {
        {"on at CONNECT, off at the end of the call", {false, true, false}, LINE_NO_CARRIER},
        {"on at CONNECT and still on", {false, true}, LINE_STANDS},
        {"on from the open, then off", {true, false}, LINE_STANDS},
        {"held on (AT&C0)", {true}, LINE_STANDS},
        {"never on", {false}, LINE_STANDS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto set = [&](bool dcd) {
            modemlines::SetDce(*line.shared, TIOCM_DSR | TIOCM_CTS | (dcd ? TIOCM_CAR : 0));
        };
        set(c.carrier[0]);
        const int16_t id = Open(SessionDefaults(0));
        ASSERT_GE(id, 0);
        EXPECT_EQ(GetCommModemStatus(id), MS_DSR_ON | MS_CTS_ON | (c.carrier[0] ? MS_RLSD_ON : 0));
        for (size_t i = 1; i < c.carrier.size(); ++i) {
            set(c.carrier[i]);
            RunEventLoopFor(std::chrono::milliseconds(3 * 200));   // three of the watch's looks
        }
        char why[80] = "";
        EXPECT_EQ(GetCommLineGone(id, why, sizeof why), c.gone) << why;
        if (c.gone == LINE_NO_CARRIER) {
            EXPECT_STREQ(why, "carrier (DCD) went off: the modem lost the call");
            // The device itself works on: the hang-up's commands still reach the modem.
            EXPECT_EQ(WriteComm(id, "ATH\r\n", 5), 5);
        }
        ASSERT_EQ(CloseComm(id), 0);
    }
}

// The rates of the session file on a CP210x-like adapter: it takes what its divisor
// gives, and the port accepts a rate within 2 % of the one asked for.
TEST_F(CommLines, AdapterRatesWithinTwoPercentAreTaken) {
    struct Case {
        unsigned rate;   // Speed in the session file; the 16-bit key keeps rate % 65536
        unsigned taken;
        bool accepted;
    };
    const Case cases[] = {
        {19200, 19200, true}, {57600, 57553, true},   {115200, 115384, true},
        {14400, 14397, true}, {230400, 230769, true}, {4000000, 2000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        DCB dcb = SessionDefaults(0);
        dcb.BaudRate = static_cast<UINT>(c.rate % 65536);
        const int16_t id = OpenComm("COM7", 8192, 1024);
        ASSERT_GE(id, 0);
        dcb.Id = static_cast<BYTE>(id);
        const std::string said =
            StandardErrorOf([&] { EXPECT_EQ(SetCommState(&dcb) == 0, c.accepted); });
        // A refused rate is named as the session file gives it: before, the reason said
        // "no line speed 2304" for Speed=4000000.
        if (!c.accepted) {
            EXPECT_NE(
                said.find(": no line speed " + std::to_string(c.rate) + " — check Speed in [Comm]"),
                std::string::npos)
                << said;
        }
        const int fd = open(line.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        std::optional<common::LineSpeed> speed = common::GetLineSpeed(fd);
        close(fd);
        ASSERT_TRUE(speed);
        if (c.accepted) {
            EXPECT_EQ(speed->output, c.taken);
        }
        ASSERT_EQ(CloseComm(id), 0);
    }
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);   // the port layer's notifiers need its event loop
    return RUN_ALL_TESTS();
}
