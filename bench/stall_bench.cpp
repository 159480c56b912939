// The whole desktop program on a pseudo-terminal whose other end plays a modem and a
// host: it answers the dialogue, connects, then holds the line with XOFF and keeps
// prompting "login:" every 250 ms, so the login script keeps answering into a line that
// takes nothing. After a while the bench presses "&Quit" and waits for the program to end.
//
// Printed: how often and how long the window froze (gaps of a 20 ms probe timer), the
// largest gap between two call-clock ticks (title changes), the seconds the call clock
// lost against real time, and the time from the Quit press to the end of WinMain.
#include <pty.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "platform/windows.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto HELD_FOR = std::chrono::seconds(120);   // from the connection to the Quit press

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Ten steps that each answer "login:", then a step whose wrong text ("login:") goes back
// to the first: the script answers about once a second for as long as the host prompts.
std::string Session() {
    std::string s =
        "[Comm]\nPort=COM7\n[Modem]\nInit=ATE0\nOK=OK\n[Host]\nName=Bench\nPhone=5551234\n"
        "[Login]\n";
    for (int i = 0; i < 10; ++i)
        s += "Expect" + std::to_string(i) + "=ogin:\nRespond" + std::to_string(i) +
             "=answer-of-19-chars\n";
    s += "Expect10=word:\nWrong9=ogin:\nGoto9=0\n";
    return s;
}

struct Peer {
    int master = -1;
    std::atomic<bool> stop{false};
    std::atomic<int64_t> connectedAt{0};   // steady-clock ticks; 0 until connected

    void Run() {
        std::string line;
        while (!stop && connectedAt == 0) {
            char c;
            if (read(master, &c, 1) != 1) return;
            if (c != '\r' && c != '\n') line += c;
            if (c != '\r') continue;
            std::string reply = "\r\nOK\r\n";
            if (line.rfind("ATDT", 0) == 0) reply = "\r\nCONNECT 33600\r\n";
            if (write(master, reply.data(), reply.size()) < 0) return;
            if (line.rfind("ATDT", 0) == 0) {
                const char xoff = 0x13;   // the line now takes nothing more
                if (write(master, &xoff, 1) < 0) return;
                connectedAt = Clock::now().time_since_epoch().count();
            }
            line.clear();
        }
        while (!stop) {
            if (write(master, "login: ", 7) < 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
};

struct Figures {
    Clock::time_point lastProbe{};
    double longestFreeze = 0;
    int freezes = 0;   // over 1.5 s
    std::vector<Clock::time_point> clockTicks;
};
Figures g_figures;

class TitleWatch : public QObject {
protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (event->type() == QEvent::WindowTitleChange && object->isWidgetType() &&
            static_cast<QWidget*>(object)->isWindow())
            g_figures.clockTicks.push_back(Clock::now());
        return false;
    }
};

}   // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    Peer peer;
    int slave = -1;
    char path[128];
    if (openpty(&peer.master, &slave, path, nullptr, nullptr) != 0) return 1;
    std::string pattern = (fs::temp_directory_path() / "velmora-stall-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    fs::path dir = pattern;
    fs::create_directories(dir / "velmora" / "dosdevices");
    fs::create_symlink(path, dir / "velmora" / "dosdevices" / "com7");
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    std::ofstream(dir / "bench.ini") << Session();
    const std::string sessionPath = (dir / "bench.ini").string();

    std::thread peerThread([&] { peer.Run(); });
    TitleWatch watch;
    application.installEventFilter(&watch);

    Clock::time_point quitPressed{};
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        Clock::time_point now = Clock::now();
        if (g_figures.lastProbe != Clock::time_point{}) {
            double gap = Seconds(now - g_figures.lastProbe);
            g_figures.longestFreeze = std::max(g_figures.longestFreeze, gap);
            if (gap > 1.5) ++g_figures.freezes;
        }
        g_figures.lastProbe = now;
        int64_t connected = peer.connectedAt;
        if (connected == 0 || quitPressed != Clock::time_point{}) return;
        Clock::time_point due = Clock::time_point(Clock::duration(connected)) + HELD_FOR;
        if (now < due) return;
        quitPressed = due;   // a press made then is handled only now, if the window was frozen
        for (QWidget* w : QApplication::allWidgets())
            if (auto* b = qobject_cast<QPushButton*>(w); b && b->text() == "&Quit") b->click();
    });
    probe.start(20);

    std::printf("connect, hold the line with XOFF for %lld s, then Quit...\n",
                static_cast<long long>(HELD_FOR.count()));
    std::fflush(stdout);
    WinMain(&AppModule, nullptr, sessionPath.c_str(), SW_SHOWNORMAL);
    Clock::time_point ended = Clock::now();
    probe.stop();
    peer.stop = true;
    close(slave);
    close(peer.master);
    peerThread.join();

    if (peer.connectedAt == 0 || quitPressed == Clock::time_point{}) {
        std::printf("the call never connected or Quit was never pressed\n");
        return 1;
    }
    Clock::time_point connected = Clock::time_point(Clock::duration(peer.connectedAt.load()));
    double largestTickGap = 0;
    int counted = 0;
    for (size_t i = 0; i < g_figures.clockTicks.size(); ++i) {
        if (g_figures.clockTicks[i] < connected || g_figures.clockTicks[i] > quitPressed) continue;
        ++counted;
        if (i > 0 && g_figures.clockTicks[i - 1] >= connected)
            largestTickGap = std::max(
                largestTickGap, Seconds(g_figures.clockTicks[i] - g_figures.clockTicks[i - 1]));
    }
    double held = Seconds(quitPressed - connected);
    std::printf("window froze over 1.5 s:        %d times\n", g_figures.freezes);
    std::printf("longest freeze:                 %.2f s\n", g_figures.longestFreeze);
    std::printf("largest gap between clock ticks: %.2f s\n", largestTickGap);
    std::printf("call clock lost:                %.1f s of %.1f s\n", held - counted, held);
    std::printf("Quit to end of program:         %.2f s\n", Seconds(ended - quitPressed));
    fs::remove_all(dir);
    return 0;
}
