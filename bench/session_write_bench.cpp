// The whole desktop program against a session file that cannot be written at once, one
// scene per run: a UTF-16 file; a lock that another process holds for 10 s from before the
// start; a full disk at the start that is freed before the close (a 64 KiB tmpfs, as root);
// a lock taken before the close and let go 10 s later; a holder of the lock stopped with
// SIGSTOP; a full disk at the close; a lock taken during the call, three times for 6 s,
// while the login script goes round (the host refuses every login) and reads its keys at
// every step. The peer on the pseudo-terminal answers every command with OK and the dial
// command with CONNECT, so that a call is counted.
//
// Printed: when the window came, how long the close took (to its box, or to the end), the
// longest freeze of the window (gaps of a 20 ms probe timer), all along and from the close
// request on, the freezes longer than 50 ms, the box's text, the exit status, and what the
// session file holds afterwards.
// Usage: session_write_bench SCENE; strace -f -c -e trace=flock counts the lock's failed
// tries.
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "platform/common/reasons_held.h"
#include "platform/profile.h"
#include "platform/windows.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

const char* const kSession =
    "[Modem]\nInit=ATE0\nOK=OK\n[Host]\nPhone=5551234\n"
    "[Month]\nLast=31\nCalls=7\nHours=3\nMinutes=4\nSeconds=5\n"
    "[Total]\nCalls=40\nHours=1\nMinutes=0\nSeconds=0\n";

// A login that goes round for as long as the call stands: the host refuses every user.
const char* const kLogin =
    "[Login]\nExpect0=login:\nRespond0=guest\nExpect1=Welcome\nWrong0=incorrect\n";

// Answers every line with OK and the dial command with CONNECT (and a login prompt); a
// user name with a refusal and the prompt again.
struct Peer {
    int master = -1;
    std::atomic<bool> stop{false};
    void Run() {
        std::string line;
        char c;
        while (!stop && read(master, &c, 1) == 1) {
            if (c != '\r' && c != '\n') line += c;
            if (c != '\r') continue;
            std::string reply = line.rfind("ATDT", 0) == 0 ? "\r\nCONNECT 33600\r\nlogin: "
                                : line == "guest"          ? "\r\nLogin incorrect\r\nlogin: "
                                                           : "\r\nOK\r\n";
            if (write(master, reply.data(), reply.size()) < 0) return;
            line.clear();
        }
    }
};

// Another process on the session file's lock: it takes the lock, says so, then holds it
// for `seconds` or, with seconds 0, stops itself.
pid_t HoldLock(const std::string& path, int seconds) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(2);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1) _exit(2);
        if (seconds == 0) raise(SIGSTOP);
        sleep(static_cast<unsigned>(seconds));
        _exit(0);
    }
    char byte;
    if (read(ready[0], &byte, 1) != 1) child = -1;
    close(ready[0]);
    close(ready[1]);
    return child;
}

// Fills the file system of dir to its last byte.
void Fill(const fs::path& dir) {
    std::ofstream filler(dir / "filler", std::ios::binary);
    std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {}
    filler.close();
    std::ofstream small(dir / "filler-bytes", std::ios::binary);
    while (small.put('x') && small.flush()) {}
}

void Free(const fs::path& dir) {
    fs::remove(dir / "filler");
    fs::remove(dir / "filler-bytes");
}

int Key(const char* section, const char* key, const std::string& path) {
    return static_cast<int16_t>(GetPrivateProfileInt(section, key, -999, path.c_str()));
}

QWidget* StatusWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().startsWith("Velmora Dialer")) return w;
    return nullptr;
}

}   // namespace

int main(int argc, char** argv) {
    const std::string scene = argc > 1 ? argv[1] : "";
    const bool startLocked = scene == "start-locked", startFull = scene == "start-full",
               closeLocked = scene == "close-locked", closeStopped = scene == "close-stopped",
               closeFull = scene == "close-full", utf16 = scene == "utf16",
               callLocked = scene == "call-locked";
    if (!(startLocked || startFull || closeLocked || closeStopped || closeFull || utf16 ||
          callLocked)) {
        std::fprintf(stderr,
                     "usage: session_write_bench utf16 | start-locked | start-full | "
                     "close-locked | close-stopped | close-full | call-locked\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    Peer peer;
    int slave = -1;
    char line[128];
    if (openpty(&peer.master, &slave, line, nullptr, nullptr) != 0) return 1;
    std::string pattern = (fs::temp_directory_path() / "velmora-write-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path dir = pattern;
    fs::create_directories(dir / "velmora" / "dosdevices");
    fs::create_symlink(line, dir / "velmora" / "dosdevices" / "com1");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    // The disk scenes put the session file on a small file system of its own.
    fs::path files = dir;
    if (startFull || closeFull) {
        files = dir / "disk";
        fs::create_directory(files);
        if (mount("tmpfs", files.c_str(), "tmpfs", 0, "size=64k") != 0) {
            std::perror("session_write_bench: mount tmpfs (run as root)");
            return 1;
        }
    }
    const std::string path = (files / "session.ini").string();
    if (utf16) {
        std::string text = "\xFF\xFE";
        for (char c : std::string(kSession)) text += std::string{c, '\0'};
        std::ofstream(path, std::ios::binary) << text;
    } else {
        std::ofstream(path, std::ios::binary) << kSession << (callLocked ? kLogin : "");
    }

    pid_t holder = -1;
    if (startLocked) holder = HoldLock(path, 10);
    if (startFull) Fill(files);

    std::thread peerThread([&] { peer.Run(); });
    const Clock::time_point started = Clock::now();
    Clock::time_point shown{}, closeAsked{}, boxShown{}, lastProbe{};
    double longestFreeze = 0, longestCloseFreeze = 0;   // all along; from the close request on
    std::vector<double> freezes;                        // longer than 50 ms
    std::string boxText;

    // What each scene does once the window is there, in seconds after it came.
    struct Step {
        double at;
        std::function<void()> action;
    };
    std::vector<Step> steps;
    // As the window manager asks it; from an event of its own, since the close may open a
    // box whose loop must see the probe timer fire again.
    auto askClose = [&] {
        QTimer::singleShot(0, [&] {
            closeAsked = Clock::now();
            if (QWidget* w = StatusWindow()) w->close();
        });
    };
    if (utf16) steps = {{1, askClose}};
    if (startLocked) steps = {{6, askClose}};
    if (startFull) steps = {{1, [&] { Free(files); }}, {3, askClose}};
    if (closeLocked) steps = {{3, [&] { holder = HoldLock(path, 10); }}, {4, askClose}};
    if (closeStopped) steps = {{3, [&] { holder = HoldLock(path, 0); }}, {4, askClose}};
    if (closeFull) steps = {{3, [&] { Fill(files); }}, {4, askClose}};
    std::vector<pid_t> holders;   // of the call's lock episodes, each ending by itself
    auto episode = [&] { holders.push_back(HoldLock(path, 6)); };
    if (callLocked) steps = {{2, episode}, {9, episode}, {16, episode}, {23, askClose}};
    size_t next = 0;

    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        Clock::time_point now = Clock::now();
        if (shown == Clock::time_point{}) {
            if (StatusWindow() != nullptr) shown = lastProbe = now;
            return;
        }
        longestFreeze = std::max(longestFreeze, Seconds(now - lastProbe));
        if (Seconds(now - lastProbe) > 0.05) freezes.push_back(Seconds(now - lastProbe));
        if (closeAsked != Clock::time_point{} && lastProbe >= closeAsked)
            longestCloseFreeze = std::max(longestCloseFreeze, Seconds(now - lastProbe));
        lastProbe = now;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr || !box->isVisible()) continue;
            if (boxShown == Clock::time_point{}) {
                boxShown = now;
                boxText = box->text().toStdString();
            } else if (Seconds(now - boxShown) > 0.2) {
                box->accept();   // dismissed, as the OK button does
            }
        }
        if (next < steps.size() && Seconds(now - shown) >= steps[next].at) steps[next++].action();
    });
    probe.start(20);

    int16_t result = WinMain(&AppModule, nullptr, path.c_str(), SW_SHOWNORMAL);
    const Clock::time_point ended = Clock::now();
    probe.stop();
    // First the holder, which has the line's descriptors too: the peer's read ends only
    // when no process has the line open any more.
    if (holder > 0) holders.push_back(holder);
    for (pid_t h : holders) {
        kill(h, SIGKILL);
        waitpid(h, nullptr, 0);
    }
    peer.stop = true;
    close(slave);
    close(peer.master);
    peerThread.join();

    std::printf("scene:                           %s\n", scene.c_str());
    if (shown != Clock::time_point{})
        std::printf("window after:                    %.2f s\n", Seconds(shown - started));
    if (closeAsked != Clock::time_point{}) {
        if (boxShown != Clock::time_point{})
            std::printf("close request to box:            %.2f s\n",
                        Seconds(boxShown - closeAsked));
        std::printf("close request to end:            %.2f s\n", Seconds(ended - closeAsked));
    }
    std::printf("longest freeze of the window:    %.2f s (during the close: %.2f s)\n",
                longestFreeze, longestCloseFreeze);
    std::printf("freezes over 50 ms:              %zu", freezes.size());
    for (double f : freezes) std::printf(" %.2f s", f);
    std::printf("\n");
    std::printf("box:                             %s\n",
                boxText.empty() ? "none" : boxText.c_str());
    std::printf("exit status:                     %d\n", common::ExitStatus(result));
    if (!utf16)
        std::printf("file afterwards: Month Last=%d Calls=%d Hours=%d, Total Calls=%d\n",
                    Key("Month", "Last", path), Key("Month", "Calls", path),
                    Key("Month", "Hours", path), Key("Total", "Calls", path));
    if (startFull || closeFull) umount(files.c_str());
    fs::remove_all(dir);
    return 0;
}
