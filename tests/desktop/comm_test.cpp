// The termios port layer against pseudo-terminal pairs: the test holds the master (the
// modem's side) and the slave is the port, reached as "COM7" through a dosdevices link in
// a private configuration directory.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/comm.h"
#include "platform/common/com_names.h"
#include "platform/common/device_speed.h"
#include "platform/common/line_speeds.h"
#include "platform/common/port_holders.h"
#include "platform/desktop/comm.h"
#include "platform/desktop/comm_settings.h"
#include "tests/common/files.h"
#include "tests/common/forked_child.h"
#include "tests/common/session_dcb.h"
#include "tests/common/standard_error.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

void RunEventLoopFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// The bound only stops a hang; the condition normally holds within milliseconds.
template <class Done>
bool RunEventLoopUntil(Done done, std::chrono::milliseconds bound = 10s) {
    auto end = Clock::now() + bound;
    while (!done()) {
        if (Clock::now() > end) return false;
        RunEventLoopFor(5ms);
    }
    return true;
}

UINT PendingErrors(int16_t id, COMSTAT* stat = nullptr) {
    COMSTAT ignored{};
    return static_cast<UINT>(GetCommError(id, stat ? stat : &ignored));
}

UINT InQueue(int16_t id) {
    COMSTAT stat{};
    GetCommError(id, &stat);
    return stat.cbInQue;
}

struct Pty {
    Pty() {
        char path[128];
        EXPECT_EQ(openpty(&master, &slave, path, nullptr, nullptr), 0);
        slavePath = path;
    }
    ~Pty() {
        if (master >= 0) close(master);
        if (slave >= 0) close(slave);
    }
    void CloseMaster() {
        close(master);
        master = -1;
    }
    termios Settings() const {
        termios t{};
        EXPECT_EQ(tcgetattr(slave, &t), 0);
        return t;
    }
    int Exclusive() const {
        int on = -1;
        EXPECT_EQ(ioctl(slave, TIOCGEXCL, &on), 0);
        return on;
    }
    // What the port sent, as far as it arrives within the bound.
    std::string ReadMaster(size_t want) const {
        std::string got;
        auto end = Clock::now() + 10s;
        while (got.size() < want && Clock::now() < end) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) != 1) continue;
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
        }
        return got;
    }
    int master = -1;
    int slave = -1;
    std::string slavePath;
};

class CommTest : public ::testing::Test {
protected:
    void SetUp() override {
        config = MakeTempDir("velmora-comm");
        fs::create_directories(DosDevices());
        env.emplace("XDG_CONFIG_HOME", config.c_str());
        fs::create_directories(config / "lock");
        lockEnv.emplace("VELMORA_LOCK_DIR", (config / "lock").c_str());
        Link("com7", pty.slavePath);
    }
    void TearDown() override {
        for (int16_t id = 0; id < 16; ++id) CloseComm(id);
        desktop::ForgetCalls();
        env.reset();
        lockEnv.reset();
        fs::remove_all(config);
    }
    fs::path DosDevices() const { return config / "velmora" / "dosdevices"; }
    void Link(const char* entry, const fs::path& target) {
        fs::create_symlink(target, DosDevices() / entry);
    }

    // The port's UUCP lock file.
    std::string LockFile() const {
        return (config / "lock" / ("LCK.." + fs::path(pty.slavePath).filename().string())).string();
    }

    fs::path config;
    std::optional<ScopedEnv> env;
    std::optional<ScopedEnv> lockEnv;
    Pty pty;
};

TEST(CommNames, MapToDevices) {
    fs::path config = MakeTempDir("velmora-comm");
    fs::path dir = config / "velmora" / "dosdevices";
    fs::create_directories(dir);
    fs::create_symlink("/dev/ttyUSB0", dir / "com3");
    fs::create_symlink("serial-by-id", dir / "com4");
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());

    struct Case {
        const char* name;
        std::optional<std::string> device;
    };
    const Case cases[] = {
        {"COM1", "/dev/ttyS0"},
        {"com2:", "/dev/ttyS1"},
        {"COM10", "/dev/ttyS9"},
        {"COM3", "/dev/ttyUSB0"},
        {"com3:", "/dev/ttyUSB0"},
        {"cOm3", "/dev/ttyUSB0"},
        {"COM4", (dir / "serial-by-id").string()},
        {"modem", "/dev/modem"},
        {"ttyS1", "/dev/ttyS1"},
        {"COM0", "/dev/COM0"},
        {"COM01", "/dev/COM01"},
        {"COM", "/dev/COM"},
        {"COM1x", "/dev/COM1x"},
        {"../x", std::nullopt},
        {"..", std::nullopt},
        {"pts/3", std::nullopt},
        {"/dev/ttyS0", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(common::DevicePath(c.name), c.device);
    }
    fs::remove_all(config);
}

TEST(CommNames, ConfigDirectoryFallsBackToHome) {
    fs::path home = MakeTempDir("velmora-comm");
    fs::create_directories(home / ".config" / "velmora" / "dosdevices");
    fs::create_symlink("/dev/ttyACM0", home / ".config" / "velmora" / "dosdevices" / "com1");
    ScopedEnv homeEnv("HOME", home.c_str());
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        SCOPED_TRACE(xdg ? xdg : "(unset)");
        ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(common::DevicePath("COM1:"), "/dev/ttyACM0");
    }
    fs::remove_all(home);
}

// The link a tool makes for a COM name: the folders made, a link to the same device
// kept, one to another device never replaced, and none without a dosdevices folder.
TEST(CommNames, AComLinkIsMadeOnceAndNeverTakenFromAnotherDevice) {
    fs::path config = MakeTempDir("velmora-comm");
    ScopedEnv xdg("XDG_CONFIG_HOME", config.c_str());
    std::string why;
    EXPECT_TRUE(common::MakeComLink(5, "/dev/serial/by-id/usb-Acme-if00", &why)) << why;
    EXPECT_EQ(common::DevicePath("COM5"), "/dev/serial/by-id/usb-Acme-if00");
    EXPECT_FALSE(common::MakeComLink(5, "/dev/ttyUSB3", &why));
    EXPECT_NE(why.find("com5: File exists"), std::string::npos) << why;
    EXPECT_EQ(common::DevicePath("COM5"), "/dev/serial/by-id/usb-Acme-if00");
    fs::create_symlink("/dev/null", config / "velmora" / "dosdevices" / "com6");
    EXPECT_TRUE(common::MakeComLink(6, "/dev/null", &why)) << why;
    {
        ScopedEnv noXdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv noHome("HOME", nullptr);
        EXPECT_FALSE(common::MakeComLink(7, "/dev/null", &why));
        EXPECT_NE(why.find("no dosdevices folder"), std::string::npos) << why;
    }
    fs::remove_all(config);
}

struct DcbCase {
    const char* what;
    void (*change)(DCB&);
    int16_t error = 0;
    unsigned rate = 19200;
    tcflag_t size = CS8;
    tcflag_t parity = 0;   // of PARENB | PARODD | CMSPAR
    bool twoStopBits = false;
    bool rtscts = true;
    bool ixon = true;
    bool ixoff = false;
    bool inpck = false;
};

const DcbCase DCB_CASES[] = {
    {.what = "session defaults", .change = [](DCB&) {}},
    {.what = "7E1 with parity check",
     .change =
         [](DCB& d) { d.BaudRate = 9600, d.ByteSize = 7, d.Parity = EVENPARITY, d.fParity = 1; },
     .rate = 9600,
     .size = CS7,
     .parity = PARENB,
     .inpck = true},
    {.what = "8O2",
     .change = [](DCB& d) { d.BaudRate = 2400, d.Parity = ODDPARITY, d.StopBits = TWOSTOPBITS; },
     .rate = 2400,
     .parity = PARENB | PARODD,
     .twoStopBits = true},
    {.what = "5 mark, one and a half stop bits",
     .change =
         [](DCB& d) {
             d.BaudRate = 300, d.ByteSize = 5, d.Parity = MARKPARITY, d.StopBits = ONE5STOPBITS;
         },
     .rate = 300,
     .size = CS5,
     .parity = PARENB | PARODD | CMSPAR,
     .twoStopBits = true},
    {.what = "6 space",
     .change = [](DCB& d) { d.BaudRate = 1200, d.ByteSize = 6, d.Parity = SPACEPARITY; },
     .rate = 1200,
     .size = CS6,
     .parity = PARENB | CMSPAR},
    {.what = "no output flow control, XON/XOFF input",
     .change = [](DCB& d) { d.fOutxCtsFlow = 0, d.fOutX = 0, d.fInX = 1; },
     .rtscts = false,
     .ixon = false,
     .ixoff = true},
    {.what = "flags the kernel cannot honour are ignored",
     .change =
         [](DCB& d) {
             d.fOutxDsrFlow = 1, d.fDtrflow = 1, d.fRtsflow = 1, d.fDtrDisable = 1,
             d.fRtsDisable = 1;
             d.RlsTimeout = d.CtsTimeout = d.DsrTimeout = 1000, d.TxDelay = 5,
             d.XonLim = d.XoffLim = 1;
         }},
    {.what = "115200 through 49664", .change = [](DCB& d) { d.BaudRate = 49664; }, .rate = 115200},
    {.what = "230400 through 33792", .change = [](DCB& d) { d.BaudRate = 33792; }, .rate = 230400},
    {.what = "460800 through 2048", .change = [](DCB& d) { d.BaudRate = 2048; }, .rate = 460800},
    {.what = "921600 through 4096", .change = [](DCB& d) { d.BaudRate = 4096; }, .rate = 921600},
    {.what = "57600", .change = [](DCB& d) { d.BaudRate = 57600; }, .rate = 57600},
    {.what = "50", .change = [](DCB& d) { d.BaudRate = 50; }, .rate = 50},
    {.what = "134", .change = [](DCB& d) { d.BaudRate = 134; }, .rate = 134},
    // Rates without a Bnnn constant, set through the kernel's arbitrary-rate interface.
    {.what = "7200", .change = [](DCB& d) { d.BaudRate = 7200; }, .rate = 7200},
    {.what = "14400", .change = [](DCB& d) { d.BaudRate = 14400; }, .rate = 14400},
    {.what = "28800", .change = [](DCB& d) { d.BaudRate = 28800; }, .rate = 28800},
    {.what = "76800 through 11264", .change = [](DCB& d) { d.BaudRate = 11264; }, .rate = 76800},
    {.what = "128000 through 62464", .change = [](DCB& d) { d.BaudRate = 62464; }, .rate = 128000},
    {.what = "1152000 through 37888",
     .change = [](DCB& d) { d.BaudRate = 37888; },
     .rate = 1152000},
    {.what = "38400 is itself", .change = [](DCB& d) { d.BaudRate = 38400; }, .rate = 38400},
    {.what = "speed 12345", .change = [](DCB& d) { d.BaudRate = 12345; }, .rate = 12345},
    {.what = "speed 65535", .change = [](DCB& d) { d.BaudRate = 65535; }, .rate = 65535},
    {.what = "speed 0", .change = [](DCB& d) { d.BaudRate = 0; }, .error = IE_BAUDRATE},
    {.what = "9 data bits", .change = [](DCB& d) { d.ByteSize = 9; }, .error = IE_BYTESIZE},
    {.what = "4 data bits", .change = [](DCB& d) { d.ByteSize = 4; }, .error = IE_BYTESIZE},
    {.what = "parity code 5", .change = [](DCB& d) { d.Parity = 5; }, .error = IE_DEFAULT},
    {.what = "stop bits code 3", .change = [](DCB& d) { d.StopBits = 3; }, .error = IE_DEFAULT},
};

void ExpectSettings(const termios& t, const DcbCase& c, const DCB& dcb, bool sizeAndParityKept) {
    if (sizeAndParityKept) {
        EXPECT_EQ(t.c_cflag & CSIZE, c.size);
        EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
    } else {
        // A pseudo-terminal forces CS8 without parity; what it keeps of the rest counts.
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity & (PARODD | CMSPAR));
    }
    EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.rtscts);
    EXPECT_EQ((t.c_iflag & IXON) != 0, c.ixon);
    EXPECT_EQ((t.c_iflag & IXOFF) != 0, c.ixoff);
    EXPECT_EQ((t.c_iflag & INPCK) != 0, c.inpck);
    EXPECT_EQ(t.c_cc[VSTART], static_cast<cc_t>(dcb.XonChar));
    EXPECT_EQ(t.c_cc[VSTOP], static_cast<cc_t>(dcb.XoffChar));
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL | HUPCL), static_cast<tcflag_t>(CREAD | CLOCAL));
    EXPECT_EQ(
        t.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY | IGNPAR),
        0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

TEST(CommSettings, DcbBecomesTermios) {
    for (const DcbCase& c : DCB_CASES) {
        SCOPED_TRACE(c.what);
        DCB dcb = SessionDefaults(0);
        dcb.XonChar = 0x01;   // the characters must come from the record
        dcb.XoffChar = 0x02;
        c.change(dcb);
        termios t;
        std::memset(&t, 0xFF, sizeof t);   // every bit the mapping leaves alone shows
        ASSERT_EQ(desktop::ApplyDcb(dcb, t), c.error);
        if (c.error != 0) continue;
        ExpectSettings(t, c, dcb, true);
        EXPECT_EQ(common::RateFor(dcb.BaudRate), c.rate);
    }
}

TEST_F(CommTest, EachSettingLandsInTheDevice) {
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_EQ(id, 0);
    for (const DcbCase& c : DCB_CASES) {
        SCOPED_TRACE(c.what);
        DCB dcb = SessionDefaults(id);
        c.change(dcb);
        ASSERT_EQ(SetCommState(&dcb), c.error);
        if (c.error != 0) continue;
        ExpectSettings(pty.Settings(), c, dcb, false);
        std::optional<common::LineSpeed> speed = common::GetLineSpeed(pty.slave);
        ASSERT_TRUE(speed);
        EXPECT_EQ(speed->output, c.rate);
        EXPECT_EQ(speed->input, c.rate);
        // A standard rate is its Bnnn constant to every other program; only the others
        // are BOTHER (0010000, which <termios.h> does not name).
        const termios t = pty.Settings();
        const speed_t code = common::SpeedCode(c.rate).value_or(static_cast<speed_t>(0010000));
        EXPECT_EQ(cfgetospeed(&t), code);
        EXPECT_EQ(cfgetispeed(&t), code);
    }
}

// What `stty -F` shows while the dialer holds the port at a standard rate: before, every
// rate went through BOTHER and stty said "speed 0 baud".
TEST_F(CommTest, OtherToolsSeeAStandardRate) {
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_EQ(id, 0);
    for (unsigned rate : {57600u, 115200u, 2400u}) {
        SCOPED_TRACE(rate);
        DCB dcb = SessionDefaults(id);
        dcb.BaudRate = static_cast<UINT>(rate % 65536);
        ASSERT_EQ(SetCommState(&dcb), 0);
        std::string command = "stty -F " + pty.slavePath + " 2>&1";
        std::string said;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buf[256];
            while (fgets(buf, sizeof buf, p)) said += buf;
            pclose(p);
        }
        EXPECT_NE(said.find("speed " + std::to_string(rate) + " baud"), std::string::npos) << said;
    }
}

// The rate a device reads back counts as taken within 2 % of the one asked for: the
// rates a CP210x gives for 115200 and 57600 are taken, a rate further off is not.
TEST(CommSpeeds, ARateWithinTwoPercentIsTaken) {
    struct Case {
        unsigned asked, taken;
        bool ok;
    };
    const Case cases[] = {
        {115200, 115200, true},  {115200, 115384, true},  {57600, 57553, true},
        {9600, 9600, true},      {115200, 117504, true},  {115200, 112896, true},
        {115200, 117505, false}, {115200, 112895, false}, {57600, 56000, false},
        {115200, 57600, false},  {115200, 0, false},      {4000000, 3921568, true},
        {300, 306, true},        {300, 307, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked) + " read back as " + std::to_string(c.taken));
        EXPECT_EQ(common::RateTaken(c.asked, c.taken), c.ok);
    }
}

TEST_F(CommTest, CloseRestoresTheSettingsWithoutHangupOnClose) {
    termios before = pty.Settings();
    before.c_cflag |= HUPCL;
    before.c_cflag &= ~CLOCAL;
    before.c_lflag |= ECHO | ICANON;
    cfsetspeed(&before, B2400);
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &before), 0);
    before = pty.Settings();

    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    termios opened = pty.Settings();
    EXPECT_EQ(opened.c_cflag & (CLOCAL | HUPCL), static_cast<tcflag_t>(CLOCAL));
    EXPECT_EQ(pty.Exclusive(), 1);
    DCB dcb = SessionDefaults(id);
    ASSERT_EQ(SetCommState(&dcb), 0);
    ASSERT_EQ(CloseComm(id), 0);

    termios after = pty.Settings();
    EXPECT_EQ(after.c_cflag, before.c_cflag & ~HUPCL);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(cfgetospeed(&after), B2400);
    EXPECT_EQ(0, std::memcmp(after.c_cc, before.c_cc, sizeof after.c_cc));
    // The tty outlives our descriptor (the test holds it, as a modem's master would), and
    // its exclusive flag would keep every later opener that is not root out.
    EXPECT_EQ(pty.Exclusive(), 0);
}

TEST_F(CommTest, CloseRestoresASpeedWithoutBnnnConstant) {
    ASSERT_TRUE(common::SetLineSpeed(pty.slave, 14400));
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    DCB dcb = SessionDefaults(id);
    ASSERT_EQ(SetCommState(&dcb), 0);
    EXPECT_EQ(common::GetLineSpeed(pty.slave)->output, 19200u);
    ASSERT_EQ(CloseComm(id), 0);
    std::optional<common::LineSpeed> after = common::GetLineSpeed(pty.slave);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->output, 14400u);
    EXPECT_EQ(after->input, 14400u);
}

// Only the close that follows a DTR drop is final and gives the device back its own
// HUPCL; the close before the follow-on programs (no drop, or DTR raised again) keeps it
// cleared, so that their call stays up. A pseudo-terminal has no DTR and ignores the calls.
TEST_F(CommTest, FinalCloseAfterTheDtrDropKeepsTheDevicesHangupOnClose) {
    struct Case {
        const char* what;
        bool originalHupcl;
        std::vector<int16_t> calls;
        bool hupclAfter;
    };
    // The first row's device, and the second's after the final close before it, is
    // opened for the first time: what a close gives back is what the first open found.
    const Case cases[] = {
        {"no hang-up on close, DTR dropped", false, {CLRDTR}, false},
        {"hang-up on close, DTR dropped", true, {CLRDTR}, true},
        {"hang-up on close, no drop", true, {}, false},
        {"hang-up on close, DTR dropped and raised", true, {CLRDTR, SETDTR}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        termios before = pty.Settings();
        if (c.originalHupcl)
            before.c_cflag |= HUPCL;
        else
            before.c_cflag &= ~HUPCL;
        ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &before), 0);
        int16_t id = OpenComm("COM7", 8192, 1024);
        ASSERT_GE(id, 0);
        DCB dcb = SessionDefaults(id);
        ASSERT_EQ(SetCommState(&dcb), 0);
        ASSERT_EQ(WriteComm(id, "+++ATH\r\n", 8), 8);
        for (int16_t call : c.calls) EXPECT_EQ(EscapeCommFunction(id, call), 0);
        ASSERT_EQ(CloseComm(id), 0);
        EXPECT_EQ(pty.ReadMaster(8), "+++ATH\r\n");
        EXPECT_EQ((pty.Settings().c_cflag & HUPCL) != 0, c.hupclAfter);
    }
    int16_t id = OpenComm("COM7", 8192, 1024);
    EXPECT_LT(EscapeCommFunction(id, 7), 0);   // no other function is offered
}

// The close before the follow-on programs leaves HUPCL off on the device, and the
// hang-up's reopen finds it so; the final close still gives the device the HUPCL it came
// with. Before, it gave back what the reopen had found, and the device kept HUPCL off for
// good: the next program to take it (minicom, pppd) then left the line up at its close.
TEST_F(CommTest, FinalCloseAfterAReopenGivesBackTheSettingsOfTheFirstOpen) {
    termios before = pty.Settings();
    before.c_cflag |= HUPCL;
    before.c_cflag &= ~CLOCAL;
    cfsetspeed(&before, B2400);
    ASSERT_EQ(tcsetattr(pty.slave, TCSANOW, &before), 0);
    before = pty.Settings();

    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    DCB dcb = SessionDefaults(id);
    ASSERT_EQ(SetCommState(&dcb), 0);
    ASSERT_EQ(CloseComm(id), 0);   // the follow-on programs' turn: HUPCL stays off
    EXPECT_EQ(pty.Settings().c_cflag, before.c_cflag & ~HUPCL);

    id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    dcb = SessionDefaults(id);
    ASSERT_EQ(SetCommState(&dcb), 0);
    ASSERT_EQ(EscapeCommFunction(id, CLRDTR), 0);
    ASSERT_EQ(CloseComm(id), 0);
    const termios after = pty.Settings();
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), B2400);
}

// The hang-up after the follow-on programs opens the port again by its name. A COM link
// changed or removed in between must not turn it onto another device: before, "+++" and
// "ATH" went to whatever COM7 led to then (/dev/ttyS6 for a removed link), and the modem
// of the call stayed online. The device of the first open is taken again, with a note;
// when it is gone, nothing is opened and the reason says so. A final close ends the
// call, and the next open of the name is a first one again.
TEST_F(CommTest, NameThatNowLeadsElsewhereReopensTheDeviceOfTheCall) {
    Pty other;
    fcntl(other.master, F_SETFL, fcntl(other.master, F_GETFL) | O_NONBLOCK);
    const auto nothingAtOther = [&] {
        char buffer[64];
        return read(other.master, buffer, sizeof buffer) <= 0;
    };
    struct Case {
        const char* what;
        std::string linkTo;   // empty: no link, COM7 is /dev/ttyS6
    };
    const Case cases[] = {{"the link leads to another device", other.slavePath},
                          {"the link is removed", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(DosDevices() / "com7");
        Link("com7", pty.slavePath);
        int16_t id = OpenComm("COM7", 8192, 1024);
        ASSERT_GE(id, 0);
        DCB dcb = SessionDefaults(id);
        ASSERT_EQ(SetCommState(&dcb), 0);
        ASSERT_EQ(CloseComm(id), 0);   // the follow-on programs' turn

        fs::remove(DosDevices() / "com7");
        if (!c.linkTo.empty()) Link("com7", c.linkTo);
        const std::string now = c.linkTo.empty() ? "/dev/ttyS6" : c.linkTo;
        const std::string said = StandardErrorOf([&] {
            id = OpenComm("COM7", 8192, 1024);
            ASSERT_GE(id, 0);
            dcb = SessionDefaults(id);
            ASSERT_EQ(SetCommState(&dcb), 0);
            ASSERT_EQ(WriteComm(id, "+++", 3), 3);
            ASSERT_EQ(EscapeCommFunction(id, CLRDTR), 0);
            ASSERT_EQ(CloseComm(id), 0);
        });
        EXPECT_EQ(said, "velmora-dialer: COM7 now leads to " + now +
                            ", another device than at the start: " + pty.slavePath +
                            ", the device the call was made on, is opened again, and " + now +
                            " is left alone\n");
        EXPECT_EQ(pty.ReadMaster(3), "+++");
        EXPECT_TRUE(nothingAtOther());
    }

    // After the final close COM7 is new again: it opens the device it leads to now.
    fs::remove(DosDevices() / "com7");
    Link("com7", other.slavePath);
    const std::string quiet = StandardErrorOf([&] {
        int16_t id = OpenComm("COM7", 8192, 1024);
        ASSERT_GE(id, 0);
        EXPECT_EQ(EscapeCommFunction(id, CLRDTR), 0);
        EXPECT_EQ(CloseComm(id), 0);
    });
    EXPECT_EQ(quiet, "");

    // The device of the call has gone (its pseudo-terminal closed) by the hang-up.
    fs::remove(DosDevices() / "com7");
    Link("com7", pty.slavePath);
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    ASSERT_EQ(CloseComm(id), 0);
    fs::remove(DosDevices() / "com7");
    Link("com7", other.slavePath);
    const std::string gone = pty.slavePath;
    pty.CloseMaster();
    close(pty.slave);
    pty.slave = -1;
    ASSERT_FALSE(fs::exists(gone));
    const std::string said =
        StandardErrorOf([&] { EXPECT_EQ(OpenComm("COM7", 8192, 1024), IE_OPEN); });
    EXPECT_EQ(said, "velmora-dialer: COM7 now leads to " + other.slavePath +
                        ", another device than at the start, and " + gone +
                        ", the device the call was made on, is gone: nothing is sent to " +
                        other.slavePath +
                        ", and the modem may still be online — check the COM7 link in " +
                        DosDevices().string() + "\n");
    EXPECT_TRUE(nothingAtOther());

    // A link that still leads where the call was, to a device gone from there: the modem
    // has gone, which is no fault of the link. Before, the reason sent the user to check
    // the COM7 link.
    fs::remove(DosDevices() / "com7");
    Link("com7", gone);
    EXPECT_EQ(StandardErrorOf([&] { EXPECT_EQ(OpenComm("COM7", 8192, 1024), IE_OPEN); }),
              "velmora-dialer: the modem on COM7 (" + gone +
                  ") has gone: unplugged? Nothing is sent to it. The modem may still be online: "
                  "switch it off to end the call, and close the window to end the run\n");
}

// What the call was made on is a device node, not a device number: a pseudo-terminal
// opened after the call's has closed takes its number (and its path), and an adapter
// plugged in after another takes its name and number. Before, the hang-up's reopen went
// to any node with the number of the first open, and "+++" and "ATH" reached a
// stranger's line, which the open also left in raw mode.
TEST_F(CommTest, APseudoTerminalThatTookTheCallsNumberIsAnotherDevice) {
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    ASSERT_EQ(CloseComm(id), 0);   // the follow-on programs' turn
    const std::string path = pty.slavePath;
    struct stat was {};
    ASSERT_EQ(stat(path.c_str(), &was), 0);
    pty.CloseMaster();
    close(pty.slave);
    pty.slave = -1;
    // The kernel gives the lowest free number; another process may take it first.
    std::vector<std::unique_ptr<Pty>> tried;
    while (tried.size() < 8 && (tried.empty() || tried.back()->slavePath != path))
        tried.push_back(std::make_unique<Pty>());
    ASSERT_EQ(tried.back()->slavePath, path) << "another process took the number";
    const Pty& stranger = *tried.back();
    struct stat now {};
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    ASSERT_EQ(now.st_rdev, was.st_rdev);
    fcntl(stranger.master, F_SETFL, fcntl(stranger.master, F_GETFL) | O_NONBLOCK);
    const termios before = stranger.Settings();

    const std::string said =
        StandardErrorOf([&] { EXPECT_EQ(OpenComm("COM7", 8192, 1024), IE_OPEN); });
    EXPECT_EQ(said, "velmora-dialer: the modem on COM7 (" + path + ") has gone: unplugged? " +
                        path +
                        " is another device now, and nothing is sent to it. The modem may "
                        "still be online: switch it off to end the call, and close the "
                        "window to end the run\n");
    char buffer[64];
    EXPECT_LE(read(stranger.master, buffer, sizeof buffer), 0);
    const termios after = stranger.Settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(stranger.Exclusive(), 0);
}

// While the port is let go, the node of the call is watched: its going is said once, in
// words that name the device and blame no link. Before, nothing was said until the
// hang-up, and then as a fault of the COM7 link.
TEST_F(CommTest, TheDeviceGoneWhileLetGoIsSaidOnce) {
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    ASSERT_EQ(CloseComm(id), 0);   // the follow-on programs' turn
    const std::string gone = pty.slavePath;
    EXPECT_EQ(StandardErrorOf([] { RunEventLoopFor(1500ms); }), "");
    const std::string said = StandardErrorOf([&] {
        pty.CloseMaster();
        close(pty.slave);
        pty.slave = -1;
        RunEventLoopFor(3500ms);
    });
    EXPECT_EQ(said, "velmora-dialer: the modem on COM7 (" + gone + ") has gone: unplugged?\n");
}

// The close after the hand-over asks whether another program holds the port before it
// takes it back: of the device it takes back, the one of the call, not the one COM7 has
// come to lead to.
TEST_F(CommTest, HolderIsAskedOfTheDeviceOfTheCall) {
    Pty other;
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    ASSERT_EQ(CloseComm(id), 0);   // the follow-on programs' turn
    fs::remove(DosDevices() / "com7");
    Link("com7", other.slavePath);
    ASSERT_EQ(flock(pty.slave, LOCK_EX | LOCK_NB), 0);   // a program holds the call's device
    char holder[40] = "";
    EXPECT_EQ(GetCommHolder("COM7", holder, sizeof holder), 1);
    // The holder is this test itself, named as the dialer names any holder.
    EXPECT_EQ(std::string(holder), "comm_test (pid " + std::to_string(getpid()) + ")");
    flock(pty.slave, LOCK_UN);
    EXPECT_EQ(GetCommHolder("COM7", holder, sizeof holder), 0);
}

// The UUCP lock of the other serial programs (pppd, wvdial, minicom): a live one keeps
// the port closed, untouched; a stale one is removed; the port's own lock lasts from the
// open to the close, so that the follow-on programs can take it after the close.
TEST_F(CommTest, UucpLockOfAnotherProgramKeepsThePortClosed) {
    pid_t other = fork();
    if (other == 0) {
        pause();
        _exit(0);
    }
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    waitpid(gone, nullptr, 0);
    auto plant = [&](pid_t pid) {
        char text[16];
        std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
        std::ofstream(LockFile()) << text;
        return std::string(text);
    };
    char mine[16];
    std::snprintf(mine, sizeof mine, "%10d\n", static_cast<int>(getpid()));

    termios before = pty.Settings();
    const std::string theirs = plant(other);
    EXPECT_EQ(OpenComm("COM7", 8192, 1024), IE_OPEN);
    EXPECT_EQ(ReadText(LockFile()), theirs);
    EXPECT_EQ(pty.Exclusive(), 0);   // not even opened
    EXPECT_EQ(pty.Settings().c_cflag, before.c_cflag);

    plant(gone);
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_GE(id, 0);
    EXPECT_EQ(ReadText(LockFile()), mine);
    ASSERT_EQ(CloseComm(id), 0);
    EXPECT_FALSE(fs::exists(LockFile()));
    id = OpenComm("COM7", 8192, 1024);   // reopened for the hang-up
    ASSERT_GE(id, 0);
    EXPECT_EQ(ReadText(LockFile()), mine);
    ASSERT_EQ(CloseComm(id), 0);
    kill(other, SIGKILL);
    waitpid(other, nullptr, 0);
}

TEST_F(CommTest, SecondOpenOfTheSamePortFails) {
    int16_t first = OpenComm("COM7", 8192, 1024);
    ASSERT_EQ(first, 0);
    Link("com8", pty.slavePath);   // another name for the same device
    for (const char* name : {"COM7", "com7:", "COM8"}) {
        SCOPED_TRACE(name);
        int16_t second = OpenComm(name, 8192, 1024);
        EXPECT_EQ(second, IE_OPEN);
        DCB dcb = SessionDefaults(0);
        dcb.Id = static_cast<BYTE>(second);
        EXPECT_LT(SetCommState(&dcb), 0);
    }
    ASSERT_EQ(CloseComm(first), 0);
    EXPECT_EQ(OpenComm("COM8", 8192, 1024), 0);   // free again once closed
}

TEST_F(CommTest, PortsThatCannotBeOpened) {
    Link("com2", config / "nothing-here");
    std::ofstream(config / "plain-file") << "not a terminal";
    Link("com3", config / "plain-file");
    for (const char* name : {"COM2", "COM3", "../x", "pts/0", ""}) {
        SCOPED_TRACE(name);
        int16_t id = OpenComm(name, 8192, 1024);
        ASSERT_LT(id, 0);
        // The program only keeps the low byte, which must name no open port.
        EXPECT_GE(static_cast<BYTE>(id), 0xF0);
        DCB dcb = SessionDefaults(0);
        dcb.Id = static_cast<BYTE>(id);
        EXPECT_LT(SetCommState(&dcb), 0);
    }
}

// Without a reason on standard error every failed port looks the same to the user.
TEST_F(CommTest, PortThatCannotBeOpenedSaysWhyOnStandardError) {
    ScopedEnv home("HOME", config.c_str());
    Link("com2", config / "nothing-here");
    std::ofstream(config / "plain-file") << "not a terminal";
    Link("com3", config / "plain-file");
    const std::string com7 = "COM7 (" + pty.slavePath + ")";
    // Another program holds COM7's flock, as picocom does: the reason names it, as the
    // session checker does. Before, it said only "held by another program".
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        int fd = open(pty.slavePath.c_str(), O_RDWR | O_NOCTTY);
        char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
        if (write(ready[1], &ok, 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    close(ready[0]);
    close(ready[1]);
    const std::string holderName =
        common::ProgramName("/proc", holder) + " (pid " + std::to_string(holder) + ")";
    struct Case {
        const char* name;
        std::string said;
    } cases[] = {
        {"COM2", "COM2 (" + (config / "nothing-here").string() +
                     "): No such file or directory — check the COM2 link in "
                     "~/velmora/dosdevices"},
        {"com3:", "com3 (" + (config / "plain-file").string() +
                      "): Inappropriate ioctl for device — not a serial port"},
        {"COM7", com7 + ": Device or resource busy — held by " + holderName},
        {"../x",
         "Port ../x: no such port name — COM1 to COM99, or a device under /dev such as "
         "ttyUSB0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string said = StandardErrorOf([&] { EXPECT_LT(OpenComm(c.name, 8192, 1024), 0); });
        EXPECT_EQ(said, "velmora-dialer: " + c.said + "\n");
    }
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);

    // Settings the device refuses, and a port that opens and sets up without a word.
    std::string said = StandardErrorOf([&] {
        int16_t id = OpenComm("COM7", 8192, 1024);
        ASSERT_EQ(id, 0);
        DCB dcb = SessionDefaults(id);
        EXPECT_EQ(SetCommState(&dcb), 0);
        dcb.Parity = 7;
        EXPECT_EQ(SetCommState(&dcb), IE_DEFAULT);
    });
    EXPECT_EQ(said, "velmora-dialer: " + com7 +
                        ": parity 7 or stop bits 0 cannot be set — check Parity and StopBits in "
                        "[Comm]\n");
}

// Tests run as root, who may open any device: the user's case runs in a child that has
// dropped to nobody, for whom the pseudo-terminal (root's, mode 0620) is closed.
TEST_F(CommTest, PortNotOursToOpenNamesTheGroupThatMay) {
    for (const fs::path& dir : {config, config / "velmora", DosDevices()})
        fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    struct stat st {};
    ASSERT_EQ(stat(pty.slavePath.c_str(), &st), 0);
    group* owner = getgrgid(st.st_gid);
    ASSERT_NE(owner, nullptr);
    std::string expected = "velmora-dialer: COM7 (" + pty.slavePath +
                           "): Permission denied — is your user in the " +
                           (st.st_gid == 0 ? "dialout" : owner->gr_name) + " group?\n";

    int status = -1;
    std::string said = StandardErrorOfChild(
        [] {
            if (!BecomeNobody()) return 2;
            return OpenComm("COM7", 8192, 1024) < 0 ? 0 : 1;
        },
        &status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(said, expected);
}

TEST_F(CommTest, IdsAreTheLowestFreeSlot) {
    Pty other;
    Link("com8", other.slavePath);
    EXPECT_EQ(OpenComm("COM7", 8192, 1024), 0);
    EXPECT_EQ(OpenComm("COM8", 8192, 1024), 1);
    EXPECT_EQ(CloseComm(0), 0);
    EXPECT_EQ(OpenComm("COM7", 8192, 1024), 0);
    EXPECT_EQ(CloseComm(1), 0);
}

TEST_F(CommTest, CallsOnIdsThatAreNotOpenFail) {
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_EQ(id, 0);
    ASSERT_EQ(CloseComm(id), 0);
    for (int16_t bad :
         {int16_t{0}, int16_t{15}, int16_t{16}, int16_t{-1}, int16_t{0xF4}, int16_t{255}}) {
        SCOPED_TRACE(bad);
        char byte = 'x';
        EXPECT_LT(ReadComm(bad, &byte, 1), 0);
        EXPECT_LT(WriteComm(bad, "AT\r", 3), 0);
        COMSTAT stat{1, 2, 3};
        EXPECT_EQ(static_cast<UINT>(GetCommError(bad, &stat)), CE_MODE);
        EXPECT_EQ(stat.cbInQue, 0);
        EXPECT_EQ(stat.cbOutQue, 0);
        EXPECT_LT(EscapeCommFunction(bad, CLRDTR), 0);
        EXPECT_LT(CloseComm(bad), 0);
        DCB dcb = SessionDefaults(bad);
        EXPECT_LT(SetCommState(&dcb), 0);
    }
}

TEST_F(CommTest, BytesCrossBothWays) {
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_EQ(id, 0);
    DCB dcb = SessionDefaults(id);
    ASSERT_EQ(SetCommState(&dcb), 0);

    const std::string reply = "ATZ\r\r\nOK\r\n";
    ASSERT_EQ(write(pty.master, reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    ASSERT_TRUE(RunEventLoopUntil([&] { return InQueue(id) == reply.size(); }));
    std::string got(reply.size(), '\0');
    EXPECT_EQ(ReadComm(id, got.data(), 3), 3);
    EXPECT_EQ(ReadComm(id, got.data() + 3, 100), static_cast<int16_t>(reply.size() - 3));
    EXPECT_EQ(got, reply);
    EXPECT_EQ(ReadComm(id, got.data(), 1), 0);

    const std::string command = "ATDT5551234\r\n";
    EXPECT_EQ(WriteComm(id, command.data(), static_cast<int16_t>(command.size())),
              static_cast<int16_t>(command.size()));
    EXPECT_EQ(pty.ReadMaster(command.size()), command);
    EXPECT_EQ(PendingErrors(id), 0u);
}

TEST_F(CommTest, FullInputQueueHoldsTheRestInTheKernel) {
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_EQ(id, 0);
    DCB dcb = SessionDefaults(id);
    ASSERT_EQ(SetCommState(&dcb), 0);

    std::string sent(60000, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('A' + i % 23);
    std::thread peer([&] {
        for (size_t done = 0; done < sent.size();) {
            ssize_t n = write(pty.master, sent.data() + done, sent.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    });
    // Nobody drains: the queue fills up and the layer stops reading.
    EXPECT_TRUE(RunEventLoopUntil([&] { return InQueue(id) == 8192; }));
    RunEventLoopFor(50ms);
    EXPECT_EQ(InQueue(id), 8192u);
    EXPECT_FALSE(desktop::ReadNotifierEnabled(id));

    std::string got;
    EXPECT_TRUE(RunEventLoopUntil([&] {
        char buf[1000];
        int16_t n;
        while ((n = ReadComm(id, buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
        return got.size() >= sent.size();
    }));
    peer.join();
    EXPECT_EQ(got, sent);
    EXPECT_EQ(PendingErrors(id) & CE_RXOVER, 0u);
}

TEST_F(CommTest, WriteToAPeerThatNeverReadsReturns) {
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_EQ(id, 0);
    DCB dcb = SessionDefaults(id);
    dcb.fOutxCtsFlow = 0;
    ASSERT_EQ(SetCommState(&dcb), 0);

    const std::vector<char> block(1024, 'x');
    auto start = Clock::now();
    int16_t result = 1;
    for (int i = 0; i < 1000 && result > 0; ++i) {
        result = WriteComm(id, block.data(), static_cast<int16_t>(block.size()));
        ASSERT_GE(result, 0);
    }
    EXPECT_EQ(result, 0);
    COMSTAT stat{};
    EXPECT_EQ(PendingErrors(id, &stat) & CE_TXFULL, CE_TXFULL);
    EXPECT_EQ(stat.cbOutQue, 0) << "what had not left is discarded";
    EXPECT_EQ(CloseComm(id), 0);
    EXPECT_LT(Clock::now() - start, 60s);   // stops a hang only
}

// A peer that holds the line with XOFF: the first write that finds the queue full waits
// its stall in vain and discards what has not left, and every later one gives up at
// once, until the peer releases the line; then the next write goes out alone. Before,
// the queued bytes followed the release, with the next write joined to them.
TEST_F(CommTest, StalledLineGivesUpAtOnceUntilTheDeviceTakesBytesAgain) {
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_EQ(id, 0);
    DCB dcb = SessionDefaults(id);
    ASSERT_EQ(SetCommState(&dcb), 0);
    const char xoff = 0x13, xon = 0x11;
    ASSERT_EQ(write(pty.master, &xoff, 1), 1);

    std::string accepted;
    int16_t result = 1;
    for (int i = 0; i < 1000 && result > 0; ++i) {
        std::string block(100, static_cast<char>('a' + i % 26));
        result = WriteComm(id, block.data(), static_cast<int16_t>(block.size()));
        ASSERT_GE(result, 0);
        accepted.append(block, 0, static_cast<size_t>(result));
    }
    ASSERT_EQ(result, 0);
    EXPECT_FALSE(accepted.empty());
    EXPECT_TRUE(desktop::Stalled(id));
    COMSTAT stat{};
    EXPECT_EQ(PendingErrors(id, &stat) & CE_TXFULL, CE_TXFULL);
    EXPECT_EQ(stat.cbOutQue, 0u);
    EXPECT_EQ(WriteComm(id, "ATH\r\n", 5), 0);
    EXPECT_TRUE(desktop::Stalled(id));
    EXPECT_EQ(PendingErrors(id, &stat) & CE_TXFULL, CE_TXFULL);
    EXPECT_EQ(stat.cbOutQue, 0u);

    ASSERT_EQ(write(pty.master, &xon, 1), 1);
    ASSERT_TRUE(RunEventLoopUntil([&] { return WriteComm(id, "ATH\r\n", 5) == 5; }));
    EXPECT_FALSE(desktop::Stalled(id));
    // What left before the XOFF took hold arrives, then the last write alone: the full
    // queue of the give-up (1024 bytes) is gone.
    std::string got;
    for (auto end = Clock::now() + 10s; !got.ends_with("ATH\r\n") && Clock::now() < end;)
        got += pty.ReadMaster(1);
    ASSERT_TRUE(got.ends_with("ATH\r\n"));
    const std::string left = got.substr(0, got.size() - 5);
    EXPECT_EQ(accepted.compare(0, left.size(), left), 0);
    EXPECT_GE(accepted.size() - left.size(), 1024u);
    pollfd more{pty.master, POLLIN, 0};
    EXPECT_EQ(poll(&more, 1, 200), 0) << "nothing more follows";
    ASSERT_EQ(CloseComm(id), 0);
}

TEST_F(CommTest, PeerThatGoesAwayCostsNoCpu) {
    int16_t id = OpenComm("COM7", 8192, 1024);
    ASSERT_EQ(id, 0);
    DCB dcb = SessionDefaults(id);
    ASSERT_EQ(SetCommState(&dcb), 0);

    // A quiet peer that is still there wakes nothing.
    RunEventLoopFor(100ms);
    EXPECT_EQ(desktop::Counters(id)->readActivations, 0u);
    EXPECT_TRUE(desktop::ReadNotifierEnabled(id));
    EXPECT_EQ(PendingErrors(id), 0u);

    pty.CloseMaster();
    RunEventLoopFor(200ms);
    EXPECT_LE(desktop::Counters(id)->readActivations, 3u);
    EXPECT_FALSE(desktop::ReadNotifierEnabled(id));
    EXPECT_EQ(PendingErrors(id), CE_IOE);
    EXPECT_EQ(PendingErrors(id), 0u);

    char byte = 0;
    EXPECT_EQ(ReadComm(id, &byte, 1), 0);
    EXPECT_LT(WriteComm(id, "+++ATH\r\n", 8), 0);   // not the stall, which ends in 0
    EXPECT_LT(SetCommState(&dcb), 0);
    EXPECT_EQ(CloseComm(id), 0);
    EXPECT_EQ(PendingErrors(id), CE_MODE);
}

}   // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);   // the port layer's notifiers need its event loop
    return RUN_ALL_TESTS();
}
