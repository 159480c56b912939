// velmora-probe against the modem simulator on a pseudo-terminal, a silent
// pseudo-terminal and a busy one; and the devices it looks at on a machine.
#include <gtest/gtest.h>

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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/common/device_speed.h"
#include "platform/common/port_holders.h"
#include "tests/common/call_marker.h"
#include "tests/common/child_process.h"
#include "tests/common/forked_child.h"
#include "tests/linedouble/doubled_pty.h"
#include "tools/check/check.h"
#include "tools/probe/probe.h"

namespace fs = std::filesystem;

namespace {

class ProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/velmora-probe-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        fs::create_directories(dir_ + "/lock");
        ::setenv("VELMORA_LOCK_DIR", (dir_ + "/lock").c_str(), 1);
        fs::create_directories(dir_ + "/runtime");
        fs::permissions(dir_ + "/runtime", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (dir_ + "/runtime").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("VELMORA_LOCK_DIR");
        ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(dir_);
    }
    // A pseudo-terminal that nobody answers on; its slave's path.
    std::string Pty(int& master, int& slave) {
        char name[128] = {};
        EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        return name;
    }
    static termios Settings(const std::string& path) {
        termios t{};
        int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_GE(fd, 0) << path;
        EXPECT_EQ(::tcgetattr(fd, &t), 0);
        ::close(fd);
        return t;
    }
    static bool Same(const termios& a, const termios& b) {
        return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
               a.c_lflag == b.c_lflag && cfgetospeed(&a) == cfgetospeed(&b) &&
               std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
    }

    std::string dir_;
};

// This test's process, as a busy port's holder is named: "probe_test (pid 42)".
std::string This() {
    return common::ProgramName("/proc", ::getpid()) + " (pid " + std::to_string(::getpid()) + ")";
}

TEST_F(ProbeTest, FindsTheSimulatedModemSkipsASilentPortAndReportsABusyOne) {
    const std::string link = dir_ + "/modem";
    const std::string log = dir_ + "/sim.log";
    ChildProcess sim(MODEMSIM_TOOL,
                     {"--config", MODEMSIM_EXAMPLE_INI, "--link", link, "--log", log});
    const std::string modem = sim.ReadyLine();
    ASSERT_FALSE(modem.empty());

    int silentMaster, silentSlave, busyMaster, busySlave, lockedMaster, lockedSlave;
    const std::string silent = Pty(silentMaster, silentSlave);
    const std::string busy = Pty(busyMaster, busySlave);
    const std::string locked = Pty(lockedMaster, lockedSlave);
    // Held as the dialer holds its port, and as a terminal program that only locks it.
    ASSERT_EQ(::flock(busySlave, LOCK_EX | LOCK_NB), 0);
    ASSERT_EQ(::ioctl(busySlave, TIOCEXCL), 0);
    ASSERT_EQ(::flock(lockedSlave, LOCK_EX | LOCK_NB), 0);
    const termios modemBefore = Settings(modem);
    const termios silentBefore = Settings(silent);

    ChildProcess probe(PROBE_TOOL, {"--wait", "300", link, silent, busy, locked});
    std::string out, err;
    ASSERT_TRUE(probe.ReadAll(out, err));
    EXPECT_EQ(probe.Wait(false), 0);

    EXPECT_EQ(err, "velmora-probe: " + modem + ": modem at 115200 bit/s\n" + "velmora-probe: " +
                       silent + ": no answer at 115200 to 300 bit/s\n" + "velmora-probe: " + busy +
                       ": busy (held exclusively by " + This() + "), skipped\n" +
                       "velmora-probe: " + locked + ": busy (locked by " + This() + "), skipped\n");
    const std::string config = dir_ + "/velmora/dosdevices";
    // The first COM number that neither a link nor a real ttyS port of this machine takes.
    const std::string n = std::to_string(probe::FreeComNumber());
    EXPECT_EQ(out, "; A modem on " + modem +
                       " at 115200 bit/s (velmora-probe)\n"
                       "; ATI: Velmora modemsim 33600\n"
                       "; ATI3: Velmora modemsim 33600\n"
                       "; " +
                       modem + " is not a COM port yet; map it to COM" + n +
                       " with:\n"
                       ";   mkdir -p '" +
                       config + "' && ln -s '" + link + "' '" + config + "/com" + n +
                       "'\n"
                       "[Comm]\nPort=COM" +
                       n +
                       "\nSpeed=115200\n\n"
                       "[Modem]\nInit=ATE1V1Q0&D2&C1\nOK=OK\nBusy=BUSY\nNo dial tone=NO DIAL TONE\n"
                       "No carrier=NO CARRIER\nError=ERROR\nConnect=CONNECT\n");
    // Every setting is back, and nothing was dialled.
    EXPECT_TRUE(Same(Settings(modem), modemBefore));
    EXPECT_TRUE(Same(Settings(silent), silentBefore));
    EXPECT_EQ(sim.Wait(true), 0);
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) EXPECT_EQ(line.find("dial"), std::string::npos) << line;

    for (int fd : {silentMaster, silentSlave, busyMaster, busySlave, lockedMaster, lockedSlave})
        ::close(fd);
}

TEST_F(ProbeTest, AComPortKeepsItsNameAndItsSkeletonPassesTheCheck) {
    const std::string ini = dir_ + "/sim.ini";
    std::ofstream(ini) << "[Modem]\nIdentity=\"Acme\\x1B[2J\\x9D0;T\\x9C 2400\"\n";
    ChildProcess sim(MODEMSIM_TOOL, {"--config", ini, "--com", "3"}, {"XDG_CONFIG_HOME=" + dir_});
    ASSERT_FALSE(sim.ReadyLine().empty());
    ChildProcess probe(PROBE_TOOL, {"--wait", "300", "COM3"}, {"XDG_CONFIG_HOME=" + dir_});
    std::string out, err;
    ASSERT_TRUE(probe.ReadAll(out, err));
    EXPECT_EQ(probe.Wait(false), 0) << err;
    EXPECT_NE(out.find("[Comm]\nPort=COM3\nSpeed=115200\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("ln -s"), std::string::npos) << out;
    // What the device sends reaches the terminal with its control bytes spelt out.
    EXPECT_NE(out.find("; ATI: Acme\\x1B[2J\\x9D0;T\\x9C 2400\n"), std::string::npos) << out;

    const std::string session = dir_ + "/probed.ini";
    std::ofstream(session) << out;
    for (const check::Finding& f : check::Check(session)) {
        // The simulator keeps the port open for its whole run.
        if (f.severity == check::Severity::Note || f.text.find("is held by") != std::string::npos)
            continue;
        ADD_FAILURE() << check::Format(session, f);
    }
    EXPECT_EQ(sim.Wait(true), 0);
}

TEST_F(ProbeTest, ForAUserABusyPortIsBusyAndAForbiddenOneSaysWhy) {
    int busyMaster, busySlave, closedMaster, closedSlave;
    const std::string busy = Pty(busyMaster, busySlave);
    const std::string closed = Pty(closedMaster, closedSlave);
    ASSERT_EQ(::fchmod(busySlave, 0666), 0);
    ASSERT_EQ(::ioctl(busySlave, TIOCEXCL), 0);
    ASSERT_EQ(::fchmod(closedSlave, 0600), 0);
    // The dialer's hint: the group that may open the device.
    struct stat st {};
    ASSERT_EQ(::stat(closed.c_str(), &st), 0);
    const group* owner = st.st_gid == 0 ? nullptr : ::getgrgid(st.st_gid);
    const std::string denied = std::string(std::strerror(EACCES)) + " — is your user in the " +
                               (owner ? owner->gr_name : "dialout") + " group?";
    EXPECT_TRUE(AsNobody([&] {
        probe::Found b = probe::ProbeDevice({busy, busy, ""}, {100});
        probe::Found c = probe::ProbeDevice({closed, closed, ""}, {100});
        return b.status == probe::Found::Status::Busy &&
               b.why == "held exclusively by another program" &&
               c.status == probe::Found::Status::Failed && c.why == denied;
    }));
    for (int fd : {busyMaster, busySlave, closedMaster, closedSlave}) ::close(fd);
}

// A modem of the test's own on a pseudo-terminal: each command line it gets (up to CR)
// is answered with what `answer` returns; a reply may be long (a flood).
class FakeModem {
public:
    explicit FakeModem(std::function<std::string(const std::string&)> answer)
        : answer_(std::move(answer)) {
        char name[128] = {};
        EXPECT_EQ(::openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path = name;
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeModem() {
        stop_ = true;
        thread_.join();
        ::close(master_);
        ::close(slave_);
    }
    std::string path;

private:
    void Run() {
        std::string line;
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 10) != 1) continue;
            char c;
            while (::read(master_, &c, 1) == 1) {
                if (c != '\r') {
                    line += c;
                    continue;
                }
                Send(answer_(line));
                line.clear();
            }
        }
    }
    // As much as the line takes while the probe reads; the rest is dropped at the end.
    void Send(const std::string& text) {
        for (size_t done = 0; done < text.size() && !stop_;) {
            ssize_t n = ::write(master_, text.data() + done, text.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
            } else {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 10);
            }
        }
    }
    std::function<std::string(const std::string&)> answer_;
    int master_ = -1, slave_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A modem that refuses &D2 and &C1 gets the init string without them, and then one
// that it takes whatever it refuses; one that answers OK and then floods leaves a few
// short lines of its identity in the skeleton. Before, a 2 MB flood made a 2.7 MB
// skeleton with a 1.37 MB comment line. No init string has &F, which would undo the
// profile (country code, S-registers, &K) that the dialer's ATZ has just loaded at every
// call: before, the first three began with it.
TEST_F(ProbeTest, InitStringFallsBackAndAFloodingIdentityIsCut) {
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> refuses;
        const char* init;
    } cases[] = {
        {"takes the first", [](const std::string&) { return false; }, "ATE1V1Q0&D2&C1"},
        {"refuses &D2 and &C1",
         [](const std::string& c) { return c.find("&D") != std::string::npos; }, "ATE1V1Q0"},
        {"refuses V1", [](const std::string& c) { return c.find("V1") != std::string::npos; },
         "AT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex lock;
        std::vector<std::string> commands;
        FakeModem modem([&](const std::string& command) {
            std::lock_guard<std::mutex> guard(lock);
            commands.push_back(command);
            return std::string(c.refuses(command) ? "\r\nERROR\r\n" : "\r\nOK\r\n");
        });
        probe::Found f = probe::ProbeDevice({modem.path, modem.path, ""}, {200});
        EXPECT_EQ(f.status, probe::Found::Status::Modem);
        EXPECT_EQ(f.init, c.init);
        std::lock_guard<std::mutex> guard(lock);
        for (const std::string& command : commands)
            EXPECT_EQ(command.find("&F"), std::string::npos) << command;
    }

    const std::string flood = "\r\n" + std::string(1 << 20, 'x') + "\r\n" + [] {
        std::string lines;
        for (int i = 0; i < 20000; ++i) lines += "line of the flood\r\n";
        return lines;
    }();
    FakeModem flooding([&](const std::string& command) {
        return command == "AT" ? std::string("\r\nOK\r\n") : flood;
    });
    probe::Found f = probe::ProbeDevice({flooding.path, flooding.path, ""}, {300});
    EXPECT_EQ(f.status, probe::Found::Status::Modem);
    for (const auto* lines : {&f.ati, &f.ati3}) {
        EXPECT_LE(lines->size(), 4u);
        for (const std::string& l : *lines) EXPECT_LE(l.size(), 83u);
    }
    const std::string skeleton = probe::Skeleton({flooding.path, flooding.path, ""}, f);
    EXPECT_LT(skeleton.size(), 2000u) << skeleton.substr(0, 400);
}

// Every device is probed at once, and its progress line reported in the order it was
// named. Two modems that each answer only once the other has been asked too: probed one
// after the other, the first stays silent for its whole probe (before, it was reported as
// no answer). Each modem's session file goes out as soon as it is known, so the two come
// in the order they were found.
TEST_F(ProbeTest, TheCommandLineProbesEveryDeviceAtOnceAndReportsThemInTheirOrder) {
    std::mutex lock;
    std::condition_variable asked;
    bool askedFirst = false, askedSecond = false;
    auto answerOnceBothAsked = [&](bool& mine, bool& other) {
        return [&](const std::string&) {
            std::unique_lock<std::mutex> guard(lock);
            mine = true;
            asked.notify_all();
            asked.wait_for(guard, std::chrono::seconds(10), [&] { return other; });
            return std::string("\r\nOK\r\n");
        };
    };
    FakeModem first(answerOnceBothAsked(askedFirst, askedSecond));
    FakeModem second(answerOnceBothAsked(askedSecond, askedFirst));
    ChildProcess probe(PROBE_TOOL, {"--wait", "300", first.path, second.path});
    std::string out, err;
    ASSERT_TRUE(probe.ReadAll(out, err));
    EXPECT_EQ(probe.Wait(false), 0);
    EXPECT_EQ(err, "velmora-probe: " + first.path + ": modem at 115200 bit/s\n" +
                       "velmora-probe: " + second.path + ": modem at 115200 bit/s\n");
    const size_t one = out.find("; A modem on " + first.path + " ");
    const size_t two = out.find("; A modem on " + second.path + " ");
    EXPECT_NE(one, std::string::npos) << out;
    EXPECT_NE(two, std::string::npos) << out;
}

// A modem named after a silent device is reported (its session file on standard output)
// as soon as it has answered, not once the silent device has had its whole wait at every
// speed; the progress lines keep the order of the devices. Before, the session file waited
// for the silent device's line.
TEST_F(ProbeTest, AModemIsReportedBeforeTheSilentDevicesNamedFirstAreDone) {
    int master, slave;
    const std::string silent = Pty(master, slave);
    FakeModem modem([](const std::string&) { return std::string("\r\nOK\r\n"); });
    // 2 s at each of nine speeds: the silent device's line comes after 18 s, beyond the
    // wait for the session file.
    ChildProcess probe(PROBE_TOOL, {"--wait", "2000", silent, modem.path});
    std::string out;
    ASSERT_TRUE(probe.ReadOutUntil(out, "; A modem on " + modem.path + " ")) << out;
    EXPECT_EQ(probe.Wait(true), 128 + SIGTERM);
    ::close(master);
    ::close(slave);
}

// A device left at a rate without a Bnnn constant reads that rate again after the probe.
// Before, the old tcsetattr put it back at the last rate tried.
TEST_F(ProbeTest, PutsBackARateWithoutBnnnConstant) {
    int master, slave;
    const std::string silent = Pty(master, slave);
    ASSERT_TRUE(common::SetLineSpeed(slave, 12345));
    probe::Found f = probe::ProbeDevice({silent, silent, ""}, {20});
    EXPECT_EQ(f.status, probe::Found::Status::Silent);
    std::optional<common::LineSpeed> after = common::GetLineSpeed(slave);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->output, 12345u);
    EXPECT_EQ(after->input, 12345u);
    ::close(master);
    ::close(slave);
}

// Another program's live UUCP lock makes the device busy, before it is opened; a stale
// lock is removed and the probe's own lock is gone after it.
TEST_F(ProbeTest, HonoursTheUucpLockOfAnotherProgram) {
    int master, slave;
    const std::string device = Pty(master, slave);
    const std::string lock = dir_ + "/lock/LCK.." + fs::path(device).filename().string();
    pid_t other = ::fork();
    if (other == 0) {
        ::pause();
        ::_exit(0);
    }
    std::ofstream(lock) << std::string(10 - std::to_string(other).size(), ' ') << other << "\n";
    probe::Found f = probe::ProbeDevice({device, device, ""}, {20});
    EXPECT_EQ(f.status, probe::Found::Status::Busy);
    EXPECT_EQ(f.why, "locked by " + common::ProgramName("/proc", other) + " (pid " +
                         std::to_string(other) + "), " + lock);
    EXPECT_TRUE(fs::exists(lock));
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    f = probe::ProbeDevice({device, device, ""}, {20});
    EXPECT_EQ(f.status, probe::Found::Status::Silent) << f.why;
    EXPECT_FALSE(fs::exists(lock));
    ::close(master);
    ::close(slave);
}

TEST_F(ProbeTest, LooksAtPortsWithAUartUsbAndAcmDevicesByIdLinksAndComLinks) {
    const fs::path dev = fs::path(dir_) / "dev";
    const fs::path sys = fs::path(dir_) / "sys";
    fs::create_directories(dev / "serial" / "by-id");
    for (const char* name : {"ttyS0", "ttyS1", "ttyS10", "ttyS2", "ttyUSB0", "ttyACM0", "tty0"})
        std::ofstream(dev / name) << "";
    for (auto [tty, type] :
         {std::pair{"ttyS0", "4"}, {"ttyS1", "0"}, {"ttyS2", "4"}, {"ttyS10", "4"}}) {
        fs::create_directories(sys / tty);
        std::ofstream(sys / tty / "type") << type << "\n";
    }
    fs::create_symlink("../../ttyUSB0", dev / "serial" / "by-id" / "usb-Acme_Modem-if00");
    const fs::path dos = fs::path(dir_) / "velmora" / "dosdevices";
    fs::create_directories(dos);
    int master, slave;
    const std::string pty = Pty(master, slave);
    fs::create_symlink(pty, dos / "com3");
    fs::create_symlink(dev / "ttyS2", dos / "com7");   // the same device as ttyS2

    probe::Roots roots{dev.string(), sys.string()};
    std::vector<probe::Device> found = probe::FindDevices(roots);
    std::vector<std::string> paths, stable, com;
    for (const probe::Device& d : found) {
        paths.push_back(d.path);
        stable.push_back(d.stable);
        com.push_back(d.com);
    }
    const std::string D = dev.string();
    EXPECT_EQ(paths, (std::vector<std::string>{D + "/ttyS0", D + "/ttyS2", D + "/ttyS10",
                                               D + "/ttyUSB0", D + "/ttyACM0", pty}));
    EXPECT_EQ(stable[3], D + "/serial/by-id/usb-Acme_Modem-if00");
    EXPECT_EQ(com, (std::vector<std::string>{"", "COM7", "", "", "", "COM3"}));
    // COM1 stands for the machine's own ttyS0, which may be real; the dosdevices links
    // take COM3 and COM7.
    unsigned free = probe::FreeComNumber(roots);
    EXPECT_NE(free, 3u);
    EXPECT_NE(free, 7u);
    EXPECT_NE(free, 1u);   // the fake ttyS0 has a UART
    ::close(master);
    ::close(slave);
}

// A search stopped by the window: the probe of a silent port that would wait a minute at
// each speed ends at once, says so, and leaves the port as it was.
TEST_F(ProbeTest, AProbeAskedToStopEndsAndPutsThePortBack) {
    int master, slave;
    const std::string silent = Pty(master, slave);
    const termios before = Settings(silent);
    std::atomic<bool> cancel{false};
    probe::ProbeOptions options;
    options.waitMs = 60000;
    options.cancel = &cancel;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        cancel = true;
    });
    probe::Found f = probe::ProbeDevice(probe::NamedDevice(silent), options);
    stopper.join();
    EXPECT_EQ(f.status, probe::Found::Status::Stopped);
    EXPECT_TRUE(Same(Settings(silent), before));
    // Not held any more: the dialer's flock is free.
    int fd = ::open(silent.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    ::close(master);
    ::close(slave);
}

// A probe that is killed (Ctrl-C, the terminal's hang-up, SIGTERM) first puts every
// device back as it found it and gives its locks back, then ends by the signal. Before,
// the signal ended it at once: every device being probed was left in raw mode at the
// speed of the moment, and the locks stayed behind.
TEST_F(ProbeTest, AKilledProbePutsEveryDeviceBackFirst) {
    int masters[2], slaves[2];
    std::string paths[2];
    termios before[2];
    for (int i = 0; i < 2; ++i) {
        paths[i] = Pty(masters[i], slaves[i]);
        before[i] = Settings(paths[i]);
    }
    ChildProcess probe(PROBE_TOOL, {"--wait", "60000", paths[0], paths[1]});
    // Under way on both: each device has the probe's settings.
    for (int waited = 0; waited < HANG_MS; waited += 10) {
        if (!Same(Settings(paths[0]), before[0]) && !Same(Settings(paths[1]), before[1])) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(Same(Settings(paths[0]), before[0]));
    ASSERT_FALSE(Same(Settings(paths[1]), before[1]));
    EXPECT_EQ(probe.Wait(true), 128 + SIGTERM);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(paths[i]);
        EXPECT_TRUE(Same(Settings(paths[i]), before[i]));
        ::close(masters[i]);
        ::close(slaves[i]);
    }
    EXPECT_TRUE(fs::is_empty(dir_ + "/lock"));
}

// The skeleton's keys are what the written skeleton holds, for the editor to write.
TEST_F(ProbeTest, TheSkeletonsKeysAreTheSkeletonsLines) {
    probe::Found f;
    f.status = probe::Found::Status::Modem;
    f.speed = 57600;
    f.init = "ATZ";
    probe::Device d{"/dev/ttyUSB3", "/dev/ttyUSB3", "COM4"};
    std::string lines;
    for (const probe::SkeletonKey& k : probe::SkeletonKeys("COM4", f))
        lines += k.key + "=" + k.value + "\n";
    std::string skeleton = probe::Skeleton(d, f);
    std::string keys;
    std::istringstream in(skeleton);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != ';' && line[0] != '[') keys += line + "\n";
    EXPECT_EQ(keys, lines);
    EXPECT_NE(skeleton.find("[Comm]\nPort=COM4\nSpeed=57600\n\n[Modem]\nInit=ATZ\nOK=OK\n"),
              std::string::npos)
        << skeleton;
}

// A device in a call gets nothing from the probe: not a byte of "AT", which a modem
// online sends to the host as data (before, the probe wrote "AT\r" into every call that
// stood on a port nobody held, as after the dialer's hand-over). The dialer's call is
// known by its mark, with a live dialer; another call by its carrier. A mark whose
// dialer is gone counts for nothing. A marked device is not even opened, which would
// raise DTR; one found online is closed without the hang-up of its last close, which
// would drop DTR and end the call.
struct InCallCase {
    const char* name;
    enum { NoMark, LiveMark, StaleMark } mark;
    bool carrier;
    const char* said;   // the line's end on standard error; "%s" the marking process
    bool sent;          // "AT" reached the device
    int dtr;            // DTR after the probe: 0 low, 1 raised, -1 either
};
const InCallCase IN_CALL_CASES[] = {
    {"DialersCallStands", InCallCase::LiveMark, false, "in a call (a call of %s), nothing sent",
     false, 0},
    {"DialerOfTheMarkIsGone", InCallCase::StaleMark, false, "no answer at 115200 to 300 bit/s",
     true, -1},
    {"CarrierIsOn", InCallCase::NoMark, true, "in a call (carrier (DCD) is on), nothing sent",
     false, 1},
    {"DialersCallStandsWithCarrierOn", InCallCase::LiveMark, true,
     "in a call (a call of %s), nothing sent", false, 0},
};

// The case's name, not its bytes, in the test's name that ctest lists.
void PrintTo(const InCallCase& c, std::ostream* os) { *os << c.name; }

class InCall : public ProbeTest, public ::testing::WithParamInterface<InCallCase> {};

TEST_P(InCall, ADeviceInACallIsSentNothing) {
    const InCallCase& c = GetParam();
    DoubledPty line;
    ASSERT_NE(line.shared, nullptr);
    modemlines::SetDce(*line.shared, TIOCM_DSR | TIOCM_CTS | (c.carrier ? TIOCM_CD : 0));
    // Hang-up on close, as a serial port has it by default (a pseudo-terminal has not).
    termios t = Settings(line.slavePath);
    t.c_cflag |= HUPCL;
    {
        int fd = ::open(line.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &t), 0);
        ::close(fd);
    }
    // The mark as the dialer makes it, by a process that stays (or has gone).
    std::optional<CallMarker> marker;
    if (c.mark != InCallCase::NoMark)
        marker.emplace(line.slavePath,
                       c.mark == InCallCase::LiveMark ? CallMarker::Stays : CallMarker::Gone);
    ChildProcess probe(PROBE_TOOL, {"--wait", "20", line.slavePath},
                       {std::string("LD_PRELOAD=") + LINEDOUBLE_PRELOAD});
    std::string out, err;
    ASSERT_TRUE(probe.ReadAll(out, err));
    probe.Wait(false);
    std::string said = c.said;
    if (size_t at = said.find("%s"); at != std::string::npos)
        said.replace(at, 2,
                     common::ProgramName("/proc", marker->Pid()) + " (pid " +
                         std::to_string(marker->Pid()) + ")");
    EXPECT_EQ(err, "velmora-probe: " + line.slavePath + ": " + said + "\n");
    char bytes[256];
    const ssize_t n = ::read(line.master, bytes, sizeof bytes);
    const std::string sent = n > 0 ? std::string(bytes, static_cast<size_t>(n)) : std::string();
    if (c.sent) {
        EXPECT_NE(sent.find("AT\r"), std::string::npos) << sent;
    } else {
        EXPECT_EQ(sent, "");
    }
    if (c.dtr >= 0) {
        EXPECT_EQ((line.Dte() & TIOCM_DTR) != 0, c.dtr == 1);
    }
}
INSTANTIATE_TEST_SUITE_P(Table, InCall, ::testing::ValuesIn(IN_CALL_CASES),
                         [](const ::testing::TestParamInfo<InCallCase>& info) {
                             return std::string(info.param.name);
                         });

}   // namespace
