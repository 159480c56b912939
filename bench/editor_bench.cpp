// The session editor's two waits a user feels. The port search: 32 pseudo-terminals that
// never answer and the modem simulator (examples/modemsim.ini, which answers 150 ms after
// each command) in a folder standing for /dev; the time from the start of the search to
// the modem's row, to the end of the search, and the longest the window's event loop
// went without running (a 5 ms timer's largest gap), over five searches. The findings:
// a 10 KB session file open in the editor, one keystroke into the host's name, and the
// time until the keystroke's findings are shown beside their fields (median and worst of
// 400 keystrokes); the same for keystrokes in the speed, which the terminal line on the
// call follows. Usage: editor_bench (QT_QPA_PLATFORM=offscreen for no display).
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/simulated_modem.h"
#include "tools/editor/host_page.h"
#include "tools/editor/port_search.h"
#include "tools/editor/program_page.h"
#include "tools/editor/session_editor.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::Median;
using bench::Ms;
using bench::StartModem;

void PortSearchBench(const fs::path& dir) {
    const fs::path dev = dir / "dev";
    fs::create_directories(dev);
    std::vector<int> fds;
    for (int i = 0; i < 32; ++i) {
        int master, slave;
        char name[128];
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        fds.push_back(master);
        fds.push_back(slave);
        fs::create_symlink(name, dev / ("ttyUSB" + std::to_string(i)));
    }
    pid_t modem = StartModem((dev / "ttyACM0").string());
    ::setenv("VELMORA_DEVICE_ROOT", dev.c_str(), 1);

    std::vector<double> listed, finished, stalls;
    for (int run = 0; run < 5; ++run) {
        PortSearch search;
        Clock::time_point start, modemAt, endAt;
        double longestGap = 0;
        Clock::time_point lastTick;
        QTimer ticker;
        ticker.setInterval(5);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            Clock::time_point now = Clock::now();
            longestGap = std::max(longestGap, Ms(now - lastTick));
            lastTick = now;
        });
        QObject::connect(&search, &PortSearch::Updated, [&](int row) {
            if (search.Ports()[static_cast<size_t>(row)].kind == PortState::Kind::Modem)
                modemAt = Clock::now();
        });
        bool done = false;
        QObject::connect(&search, &PortSearch::Finished, [&] {
            endAt = Clock::now();
            done = true;
        });
        start = lastTick = Clock::now();
        ticker.start();
        search.Start();
        while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ticker.stop();
        if (search.Ports().size() != 33)
            std::printf("  (%zu ports found)\n", search.Ports().size());
        listed.push_back(modemAt == Clock::time_point{} ? -1 : Ms(modemAt - start));
        finished.push_back(Ms(endAt - start));
        stalls.push_back(longestGap);
    }
    std::printf("port search, 32 silent ports and one modem (5 searches):\n");
    std::printf("  modem listed after     median %7.1f ms, worst %7.1f ms (goal < 1500 ms)\n",
                Median(listed), *std::max_element(listed.begin(), listed.end()));
    std::printf("  search finished after  median %7.1f ms\n", Median(finished));
    std::printf("  longest event loop gap median %7.1f ms, worst %7.1f ms\n", Median(stalls),
                *std::max_element(stalls.begin(), stalls.end()));
    ::kill(modem, SIGTERM);
    ::waitpid(modem, nullptr, 0);
    for (int fd : fds) ::close(fd);
    ::unsetenv("VELMORA_DEVICE_ROOT");
}

// A session file of about 10 KB: the BBS example, a long login script and programs.
std::string TenKilobytes() {
    std::ifstream in(VELMORA_EXAMPLES_DIR "/bbs.ini", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    text += "\n[Login]\n";
    for (int n = 0; text.size() < 10 * 1024 - 200; ++n)
        text += "; step " + std::to_string(n) + "\nExpect" + std::to_string(n) + "=prompt number " +
                std::to_string(n) + ":\nRespond" + std::to_string(n) + "=answer " +
                std::to_string(n) + "\n";
    text += "[Window]\nXPosition=10\nYPosition=20\n[Month]\nCalls=3\n[Total]\nCalls=9\n";
    return text;
}

void FindingsBench(const fs::path& dir) {
    const fs::path dev = dir / "empty-dev";
    fs::create_directories(dev);
    ::setenv("VELMORA_DEVICE_ROOT", dev.c_str(), 1);
    const std::string path = (dir / "ten.ini").string();
    const std::string text = TenKilobytes();
    std::ofstream(path, std::ios::binary) << text;
    auto* editor =
        new SessionEditor(QString::fromStdString(path), QString::fromStdString(dir.string()));
    editor->setAttribute(Qt::WA_DeleteOnClose, false);
    editor->show();
    QLineEdit* name = editor->Host()->NameField();
    std::vector<double> times;
    for (int i = 0; i < 400; ++i) {
        QElapsedTimer t;
        t.start();
        // The findings are made and shown inside the keystroke's handling.
        if (i % 2 == 0)
            QTest::keyClick(name, Qt::Key_A);
        else
            QTest::keyClick(name, Qt::Key_Backspace);
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf("findings after one keystroke, %zu-byte file (400 keystrokes):\n", text.size());
    std::printf("  median %.2f ms, worst %.2f ms (goal < 5 ms)\n", Median(times),
                *std::max_element(times.begin(), times.end()));

    // The speed, with a terminal on the call: its line follows each keystroke.
    editor->Programs()->Choice(ProgramPage::Mode::Terminal)->click();
    QLineEdit* speed = nullptr;
    for (QLineEdit* e : editor->findChildren<QLineEdit*>())
        if (e->accessibleName() == "Speed in bit/s") speed = e;
    times.clear();
    for (int i = 0; speed && i < 400; ++i) {
        QElapsedTimer t;
        t.start();
        speed->end(false);
        QTest::keyClick(speed, i % 2 == 0 ? Qt::Key_0 : Qt::Key_Backspace);
        times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    if (!times.empty()) {
        std::printf("findings after one keystroke in the speed, the terminal line following it:\n");
        std::printf("  median %.2f ms, worst %.2f ms (goal < 5 ms)\n", Median(times),
                    *std::max_element(times.begin(), times.end()));
    }
    delete editor;
    ::unsetenv("VELMORA_DEVICE_ROOT");
}

}   // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    char tmpl[] = "/tmp/velmora-editor-bench-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) return 1;
    const fs::path dir = tmpl;
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    fs::create_directories(dir / "lock");
    ::setenv("VELMORA_LOCK_DIR", (dir / "lock").c_str(), 1);
    PortSearchBench(dir);
    FindingsBench(dir);
    fs::remove_all(dir);
    return 0;
}
