// The contract driver of the desktop build: Qt's offscreen platform and real time, a
// pseudo-terminal pair for each port (the test holds the master, the modem's side; the
// port reaches the slave as "COM7" through a dosdevices link in a private configuration
// folder), real processes.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <unistd.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/comm.h"
#include "platform/common/call_mark.h"
#include "platform/common/reasons_held.h"
#include "platform/desktop/window_object.h"
#include "platform/exec.h"
#include "platform/notify.h"
#include "platform/windows.h"
#include "tests/contract/driver.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace contract {
namespace {

struct Scene {
    Clock::time_point start = Clock::now();
    QObject* actions = nullptr;   // the context of After's actions: gone with the test
    fs::path config;
    int master = -1;
    std::string slave;   // the port's device
    int holder = -1;     // another program's hold on it
};
Scene g_scene;

QMessageBox* OpenBox() {
    QMessageBox* found = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
            found = box;
    return found;
}

void ClosePeer() {
    if (g_scene.master >= 0) close(g_scene.master);
    g_scene.master = -1;
    if (g_scene.holder >= 0) close(g_scene.holder);
    g_scene.holder = -1;
}

}   // namespace

// The desktop build is the reference: there is nothing in the suites it cannot do.
const char* CannotDo(Ability) { return nullptr; }

// A session bus of the tests' own: no bus of the user's is told anything.
constexpr char NO_BUS[] = "unix:path=/nonexistent/velmora-contract-bus";

void StartTest() {
    setenv("DBUS_SESSION_BUS_ADDRESS", NO_BUS, 1);
    common::NotifyThrough(NotifyUser);   // as main() does
    g_scene.start = Clock::now();
    g_scene.actions = new QObject;
    std::string pattern = (fs::temp_directory_path() / "velmora-contract-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary folder";
    g_scene.config = pattern;
    fs::create_directories(g_scene.config / "velmora" / "dosdevices");
    setenv("XDG_CONFIG_HOME", g_scene.config.c_str(), 1);
    common::ForgetReasons();
    fs::create_directories(g_scene.config / "lock");
    setenv("VELMORA_LOCK_DIR", (g_scene.config / "lock").c_str(), 1);
    // The marks of standing calls go to a runtime folder of the test's own.
    fs::create_directories(g_scene.config / "runtime");
    fs::permissions(g_scene.config / "runtime", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (g_scene.config / "runtime").c_str(), 1);
}

void FinishTest() {
    // Nothing of this test's reaches the next one's service.
    FinishNotifications(10000);
    // Actions a failed test left behind must not run in the next one.
    delete g_scene.actions;
    g_scene.actions = nullptr;
    for (int16_t id = 0; id < 16; ++id) CloseComm(id);
    ClosePeer();
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("VELMORA_LOCK_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    fs::remove_all(g_scene.config, ignored);
}

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - g_scene.start)
        .count();
}

// A loaded machine runs other builds beside the tests.
int64_t LatenessMs() { return 400; }

void After(int64_t ms, std::function<void()> action) {
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, g_scene.actions,
                       std::move(action));
}

void LetTimePass(int64_t ms) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

void PressButton(HWND dialog, int id) {
    if (QWidget* button = desktop::WidgetOf(GetDlgItem(dialog, id)))
        QTest::mouseClick(button, Qt::LeftButton);
}

void PressEnter(HWND dialog) {
    if (QWidget* w = desktop::WidgetOf(dialog)) QTest::keyClick(w, Qt::Key_Return);
}

void PressEscape(HWND dialog) {
    if (QWidget* w = desktop::WidgetOf(dialog)) QTest::keyClick(w, Qt::Key_Escape);
}

void TypeText(HWND dialog, int id, const std::string& text) {
    if (QWidget* edit = desktop::WidgetOf(GetDlgItem(dialog, id)))
        QTest::keyClicks(edit, QString::fromStdString(text));
}

void RequestClose(HWND dialog) {
    if (QWidget* w = desktop::WidgetOf(dialog)) w->close();
}

std::string ShownText(HWND dialog, int id) {
    QWidget* w = desktop::WidgetOf(GetDlgItem(dialog, id));
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text().toStdString();
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->displayText().toStdString();
    if (auto* button = qobject_cast<QPushButton*>(w)) return button->text().toStdString();
    return {};
}

std::string AccessibleName(HWND dialog, int id) {
    QWidget* w = desktop::WidgetOf(GetDlgItem(dialog, id));
    return w ? w->accessibleName().toStdString() : std::string();
}

std::string ShownTitle(HWND dialog) {
    QWidget* w = desktop::WidgetOf(dialog);
    return w ? w->windowTitle().toStdString() : std::string();
}

bool TakesInput(HWND dialog) {
    QWidget* w = desktop::WidgetOf(dialog);
    return w != nullptr && w->isEnabled();
}

bool MessageBoxOpen() { return OpenBox() != nullptr; }

std::string MessageBoxText() {
    QMessageBox* box = OpenBox();
    return box ? box->text().toStdString() : std::string();
}

std::string MessageBoxCaption() {
    QMessageBox* box = OpenBox();
    return box ? box->windowTitle().toStdString() : std::string();
}

std::string MessageBoxReason() {
    QMessageBox* box = OpenBox();
    return box ? box->informativeText().toStdString() : std::string();
}

void DismissMessageBox() {
    if (QMessageBox* box = OpenBox()) box->button(QMessageBox::Ok)->click();
}

std::string AttachPeer() {
    ClosePeer();
    int slave = -1;
    char path[128];
    if (openpty(&g_scene.master, &slave, path, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    // The port opens the slave by its path; the test keeps only the modem's side.
    close(slave);
    g_scene.slave = path;
    fcntl(g_scene.master, F_SETFL, fcntl(g_scene.master, F_GETFL) | O_NONBLOCK);
    fs::create_symlink(path, g_scene.config / "velmora" / "dosdevices" / "com7");
    return "COM7";
}

void PeerSend(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(g_scene.master, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else {
            pollfd p{g_scene.master, POLLOUT, 0};
            if (poll(&p, 1, 1000) != 1) break;
        }
    }
}

std::string PeerReceived() {
    std::string got;
    char buffer[4096];
    ssize_t n;
    while (g_scene.master >= 0 && (n = read(g_scene.master, buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<size_t>(n));
    return got;
}

// Not reading the master is all it takes: the pseudo-terminal's buffer fills up.
void PeerStopsReading() {}
// Reading it again (PeerReceived) is all it takes to empty it.
void PeerReadsAgain() {}

void PeerGoesAway() { ClosePeer(); }

// flock() locks of two descriptors conflict also within one process.
bool CallMarkedOnPeersPort() {
    struct stat st {};
    return stat(g_scene.slave.c_str(), &st) == 0 && common::CallMarkHolder(st.st_rdev) == getpid();
}

void PortHeldElsewhere() {
    g_scene.holder = open(g_scene.slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (g_scene.holder < 0 || flock(g_scene.holder, LOCK_EX | LOCK_NB) != 0)
        ADD_FAILURE() << "cannot hold " << g_scene.slave;
}

int16_t ExpectedDayOfMonth() {
    time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    return static_cast<int16_t>(local.tm_mday);
}

const char* StartableProgram() { return "true"; }

const char* BriefProgram() { return "sleep 0.3"; }

void AwaitProgramsEnd() {
    for (int i = 0; i < 100 && GetRunningPrograms(nullptr, 0) > 0; ++i) LetTimePass(50);
}

}   // namespace contract

namespace contract {
namespace {

// The notification service of the tests: it says it reads markup, as GNOME's and KDE's
// do, and keeps what each notification shows.
class RecordingService final : public QDBusVirtualObject {
public:
    std::vector<Notification> shown;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        if (message.member() == QLatin1String("GetCapabilities")) {
            bus.send(message.createReply(
                QStringList{QStringLiteral("body"), QStringLiteral("body-markup")}));
            return true;
        }
        const QList<QVariant> a = message.arguments();
        if (message.member() != QLatin1String("Notify") || a.size() != 8) return false;
        shown.push_back(
            {a[0].toString().toStdString(), a[2].toString().toStdString(),
             a[3].toString().toStdString(),
             QTextDocumentFragment::fromHtml(a[4].toString()).toPlainText().toStdString()});
        bus.send(message.createReply(QVariant::fromValue(static_cast<uint>(shown.size()))));
        return true;
    }
};

// A dbus-daemon of our own for the whole test program, with nothing to start on demand.
struct PrivateBus {
    pid_t pid = -1;
    std::string address;
    fs::path folder;

    PrivateBus() {
        std::string pattern = (fs::temp_directory_path() / "velmora-bus-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return;
        folder = pattern;
        const fs::path config = folder / "bus.conf";
        std::ofstream(config)
            << "<busconfig><type>session</type><listen>unix:dir=" << folder.string()
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/>"
               "</policy></busconfig>\n";
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        const std::string configOption = "--config-file=" + config.string();
        pid = fork();
        if (pid == 0) {
            // It ends with the test program, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(out[1], STDOUT_FILENO);
            const int quiet = open("/dev/null", O_WRONLY);
            if (quiet >= 0) dup2(quiet, STDERR_FILENO);
            execlp("dbus-daemon", "dbus-daemon", configOption.c_str(), "--print-address=1",
                   "--nofork", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') address += c;
        close(out[0]);
    }
    ~PrivateBus() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        if (!folder.empty()) fs::remove_all(folder, ignored);
    }
};

RecordingService g_service;

}   // namespace

void ProvideNotificationService() {
    static PrivateBus bus;
    ASSERT_FALSE(bus.address.empty()) << "dbus-daemon gave no address (is it installed?)";
    static bool registered = false;
    if (!std::exchange(registered, true)) {
        QDBusConnection service =
            QDBusConnection::connectToBus(QString::fromStdString(bus.address), "contract");
        ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"),
                                                  &g_service));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    g_service.shown.clear();
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address.c_str(), 1);
}

std::vector<Notification> NotificationsShown(size_t count) {
    // The service answers on this thread: its calls are handled while we wait.
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (g_service.shown.size() < count && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // And one that should not have come has a moment to show itself.
    const auto grace = Clock::now() + std::chrono::milliseconds(300);
    while (Clock::now() < grace) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return g_service.shown;
}

}   // namespace contract
