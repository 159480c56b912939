// velmora-directory's window as a user meets it, each run a whole process:
//
//   first frame: from the process's start to its window's first frame painted, for an
//   empty QMainWindow, one with a line of text (the fonts are read at the first text
//   drawn), one with the directory's widgets doing nothing, and the directory on a folder
//   of 20 sessions (the median of 15 runs each, taken in turn, and the ratios);
//   1,000 and 10,000 files: the directory on a folder of that many session files, from
//   the window's making to its first frame and to every row filled in, and the longest
//   gap between two ticks of a 5 ms timer from the first frame on (how long the window
//   went without answering while the files were read);
//   a queue of 20: the directory on a folder of 1,000 files, 20 of them tagged once all are
//   read and the queue started, with a stand-in dialer that fails at once (so the queue
//   goes through its three rounds, 60 runs, as fast as runs can end): the rows filled,
//   the queue's time and each hand-over's, and the longest gap between two ticks from
//   the first frame to the queue's end;
//   a history of 10,000 runs: the directory on 20 sessions, one of them with a history at
//   its bound, and its History opened: from the dialog's making to every run in its table,
//   a sort of the table by the outcome, one more run kept (the file cut back to its
//   bound off the window's thread, and the table read again), and the longest gap between
//   two ticks of a 5 ms timer meanwhile.
//
// The platform is Qt's, as the environment names it (scripts/bench.sh: offscreen, and the
// xcb platform on a private Xvfb with a session bus, as a desktop has one). Usage:
// directory_bench [--files | --queue-only | --history-only].
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tools/directory/dial_queue.h"
#include "tools/directory/directory_window.h"
#include "tools/directory/history_dialog.h"
#include "tools/directory/history_keeper.h"
#include "tools/directory/history_model.h"
#include "tools/directory/run_history.h"
#include "tools/directory/session_list_model.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int RUNS = 15;

// Reports the window's first frame on standard output, once it has been painted.
class FirstFrame : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QMetaObject::invokeMethod(
                this,
                [] {
                    ::write(STDOUT_FILENO, "1", 1);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool done_ = false;
};

enum class Window { Empty, Label, Widgets, Directory };

// The directory's widgets without its work: a menu bar of three menus, a toolbar, a line
// edit and a table of 20 rows of 8 cells, a status line.
QMainWindow* WidgetsWindow() {
    auto* window = new QMainWindow;
    for (const char* title : {"&Session", "&View", "&Help"}) {
        QMenu* menu = window->menuBar()->addMenu(QString::fromLatin1(title));
        for (int i = 0; i < 8; ++i) menu->addAction(QStringLiteral("Action %1").arg(i));
    }
    QToolBar* tools = window->addToolBar(QStringLiteral("Actions"));
    for (int i = 0; i < 6; ++i) tools->addAction(QStringLiteral("Action %1").arg(i));
    auto* centre = new QWidget;
    auto* layout = new QVBoxLayout(centre);
    layout->addWidget(new QLineEdit);
    auto* model = new QStandardItemModel(20, 8, window);
    for (int row = 0; row < 20; ++row)
        for (int column = 0; column < 8; ++column)
            model->setItem(row, column, new QStandardItem(QStringLiteral("cell %1").arg(row)));
    auto* table = new QTableView;
    table->setModel(model);
    layout->addWidget(table);
    window->setCentralWidget(centre);
    window->statusBar()->showMessage(QStringLiteral("20 sessions"));
    return window;
}

int ChildFirstFrame(int argc, char** argv, Window kind) {
    QApplication app(argc, argv);
    FirstFrame first;
    QMainWindow* window = kind == Window::Directory ? new DirectoryWindow
                          : kind == Window::Widgets ? WidgetsWindow()
                                                    : new QMainWindow;
    if (kind == Window::Label)
        window->setCentralWidget(new QLabel(QStringLiteral("A line of text")));
    window->installEventFilter(&first);
    window->show();
    return app.exec();
}

// Notes the time of the window's first frame.
class FrameClock : public QObject {
public:
    explicit FrameClock(const QElapsedTimer& clock) : clock_(clock) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && first < 0) first = clock_.nsecsElapsed();
        return QObject::eventFilter(watched, event);
    }
    qint64 first = -1;

private:
    const QElapsedTimer& clock_;
};

// The longest gap between two ticks of a 5 ms timer once the window is on the screen:
// how long it went without answering. The clock starts with the object.
class Answering {
public:
    Answering() : frame_(clock_) {
        ticks_.setInterval(5);
        QObject::connect(&ticks_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            if (frame_.first >= 0 && lastTick_ >= frame_.first)
                longestGap_ = std::max(longestGap_, now - lastTick_);
            lastTick_ = now;
        });
        clock_.start();
        ticks_.start();
    }
    void Watch(QWidget* window) { window->installEventFilter(&frame_); }
    qint64 Now() const { return clock_.nsecsElapsed(); }
    qint64 FirstFrame() const { return frame_.first; }
    // The longest gap, the one going on now counted in.
    qint64 LongestGap() const {
        if (frame_.first < 0) return longestGap_;
        return std::max(longestGap_, Now() - std::max(lastTick_, frame_.first));
    }

private:
    QElapsedTimer clock_;
    FrameClock frame_;
    QTimer ticks_;
    qint64 longestGap_ = 0, lastTick_ = 0;
};

int ChildMany(int argc, char** argv) {
    QApplication app(argc, argv);
    Answering answering;
    DirectoryWindow window;
    answering.Watch(&window);
    const qint64 made = answering.Now();
    QObject::connect(window.Model(), &SessionListModel::AllRead, [&] {
        const qint64 filled = answering.Now();
        std::printf("%d %.1f %.1f %.1f %.1f\n", window.Model()->rowCount(), made / 1e6,
                    answering.FirstFrame() / 1e6, filled / 1e6, answering.LongestGap() / 1e6);
        std::fflush(stdout);
        std::_Exit(0);
    });
    window.show();
    return app.exec();
}

// The directory with a queue of QUEUE_ENTRIES run to its end: "rows filled-ms queue-ms
// runs longest-gap-ms".
constexpr int QUEUE_ENTRIES = 20;

int ChildQueue(int argc, char** argv) {
    QApplication app(argc, argv);
    Answering answering;
    qint64 filled = 0, queued = 0;
    int runs = 0;
    DirectoryWindow window;
    answering.Watch(&window);
    DialQueue* queue = window.Queue();
    QObject::connect(queue, &DialQueue::DialWanted, [&] { ++runs; });
    QObject::connect(window.Model(), &SessionListModel::AllRead, [&] {
        if (filled > 0) return;
        filled = answering.Now();
        const QStringList paths = window.Model()->Paths();
        for (int i = 0; i < QUEUE_ENTRIES && i < paths.size(); ++i) queue->Tag(paths.at(i));
        queued = answering.Now();
        queue->Start();
    });
    QObject::connect(queue, &DialQueue::Ended, [&] {
        std::printf("%d %.1f %.1f %d %.1f\n", window.Model()->rowCount(), filled / 1e6,
                    (answering.Now() - queued) / 1e6, runs, answering.LongestGap() / 1e6);
        std::fflush(stdout);
        std::_Exit(0);
    });
    window.show();
    return app.exec();
}

// The session whose history the benchmark fills: the first of the folder's.
QString HistorySession() {
    return QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")) +
           QStringLiteral("/velmora/sessions/host-0.ini");
}

int ChildHistory(int argc, char** argv) {
    QApplication app(argc, argv);
    QElapsedTimer clock;
    clock.start();
    // The longest gap between two ticks from the dialog's making on.
    qint64 longestGap = 0, lastTick = -1;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0) longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    DirectoryWindow window;
    window.show();
    HistoryKeeper keeper;
    const QString session = HistorySession();
    qint64 opened = 0, shown = 0, sortNs = 0, kept = 0;
    int rows = 0;
    QTimer::singleShot(300, [&] {
        ticks.start();
        lastTick = opened = clock.nsecsElapsed();
        auto* dialog =
            new HistoryDialog(session, QStringLiteral("Host number 0"), &keeper, &window);
        QObject::connect(dialog, &HistoryDialog::Shown, [&, dialog] {
            if (shown == 0) {
                shown = clock.nsecsElapsed();
                rows = dialog->Model()->rowCount();
                QElapsedTimer sorting;
                sorting.start();
                dialog->Model()->sort(HistoryModel::OUTCOME, Qt::AscendingOrder);
                sortNs = sorting.nsecsElapsed();
                // One more run, at the bound: the table is read again once it is kept.
                RunOutcome ended;
                ended.state = RunOutcome::State::Ended;
                ended.started = ended.ended = QDateTime::currentDateTime();
                keeper.Started(session, CallTime{});
                keeper.Ended(session, ended);
                SessionSummary summary;
                summary.readable = true;
                keeper.SummaryRead(session, summary);
                return;
            }
            kept = clock.nsecsElapsed();
            // The table's first frame after it, then the figures.
            QTimer::singleShot(50, [&] {
                std::printf("%d %.1f %.2f %.1f %.1f\n", rows, (shown - opened) / 1e6, sortNs / 1e6,
                            (kept - shown) / 1e6, longestGap / 1e6);
                std::fflush(stdout);
                std::_Exit(0);
            });
        });
        dialog->open();
    });
    return app.exec();
}

// A history of runs for session, written as the directory writes it: one run kept, and
// its line again for each further run.
void FillHistory(const QString& session, int runs) {
    directory::ForgetHistory(session);
    directory::RunRecord run;
    run.outcome.state = RunOutcome::State::Failed;
    run.outcome.exitStatus = 1;
    run.outcome.reason = QStringLiteral("gave up after 11 dials: NO CARRIER");
    run.outcome.started = QDateTime::fromString(QStringLiteral("2026-01-01T10:00:00"), Qt::ISODate);
    run.outcome.ended = run.outcome.started.addSecs(95);
    run.callSeconds = 0;
    directory::AppendRun(session, run);
    QFile file(directory::HistoryPath(session));
    if (!file.open(QIODevice::ReadWrite)) std::exit(1);
    const QByteArray text = file.readAll();
    const QByteArray line = text.sliced(text.indexOf('\n') + 1);
    QByteArray more;
    for (int i = 1; i < runs; ++i) more += line;
    file.write(more);
}

// A child run of this program with mode; its standard output, and the time until the
// first byte of it.
std::string Run(const char* mode, double* firstByteMs) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::exit(1);
    const auto start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execl("/proc/self/exe", "directory_bench", mode, nullptr);
        _exit(127);
    }
    ::close(pipeFds[1]);
    std::string out;
    char buffer[256];
    ssize_t n;
    bool first = true;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        if (first && firstByteMs)
            *firstByteMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        first = false;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return out;
}

void Sessions(const fs::path& folder, int count) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        std::ofstream file(folder / ("host-" + std::to_string(i) + ".ini"));
        file << "; A host of the benchmark\n[Comm]\nPort=COM1\nSpeed=57600\n[Modem]\n"
                "Init=AT&FE1V1Q0\nOK=OK\nDial=ATDT\n[Host]\nName=Host number "
             << i << "\nPhone=555-" << 1000 + i
             << "\n[Login]\nExpect0=login:\nRespond0=guest\nExpect1=Password:\nWrong1=incorrect\n"
                "[Execute]\nProgram0=xterm -e picocom /dev/ttyS0\n[Window]\nXPosition=10\n"
                "YPosition=10\n[Month]\nLast=3\nCalls="
             << i % 7 << "\nHours=0\nMinutes=" << i % 60 << "\nSeconds=5\n[Total]\nCalls=" << i
             << "\nHours=" << i / 10 << "\nMinutes=1\nSeconds=2\n";
    }
}

void FirstFrames(const fs::path& sessions);
void ManyFiles(const fs::path& sessions);
void LongHistory(const fs::path& sessions);
void QueueOfTwenty(const fs::path& root, const fs::path& sessions);

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}   // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--empty-window") return ChildFirstFrame(argc, argv, Window::Empty);
    if (mode == "--label-window") return ChildFirstFrame(argc, argv, Window::Label);
    if (mode == "--widgets-window") return ChildFirstFrame(argc, argv, Window::Widgets);
    if (mode == "--directory") return ChildFirstFrame(argc, argv, Window::Directory);
    if (mode == "--many") return ChildMany(argc, argv);
    if (mode == "--history") return ChildHistory(argc, argv);
    if (mode == "--queue") return ChildQueue(argc, argv);

    std::string pattern = (fs::temp_directory_path() / "velmora-directory-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path root = pattern;
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    const fs::path sessions = root / "data/velmora/sessions";
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("platform: %s\n", platform ? platform : "(Qt's default)");

    // --files: the folders of many files alone, without the first frames.
    if (mode != "--files" && mode != "--queue-only" && mode != "--history-only")
        FirstFrames(sessions);
    if (mode != "--queue-only" && mode != "--history-only") ManyFiles(sessions);
    if (mode != "--history-only") QueueOfTwenty(root, sessions);
    if (mode != "--queue-only") LongHistory(sessions);
    fs::remove_all(root);
    return 0;
}

namespace {

void FirstFrames(const fs::path& sessions) {
    Sessions(sessions, 20);
    std::vector<double> empty, label, widgets, directory;
    for (int i = 0; i < RUNS; ++i) {
        double ms = 0;
        Run("--empty-window", &ms);
        empty.push_back(ms);
        Run("--label-window", &ms);
        label.push_back(ms);
        Run("--widgets-window", &ms);
        widgets.push_back(ms);
        Run("--directory", &ms);
        directory.push_back(ms);
    }
    const double e = Median(empty), l = Median(label), w = Median(widgets), d = Median(directory);
    std::printf(
        "first frame, median of %d: empty QMainWindow %.1f ms, directory (20 sessions) "
        "%.1f ms, ratio %.2f (goal <= 1.3)\n",
        RUNS, e, d, d / e);
    // The fonts are read at the first text drawn, which an empty window never draws; the
    // toolkit's own widgets take their share before the directory does anything.
    std::printf(
        "  a main window with one line of text %.1f ms (%.2f); one with the directory's "
        "widgets and none of its work %.1f ms (%.2f); the directory against that %.2f\n",
        l, l / e, w, w / e, d / w);
}

void ManyFiles(const fs::path& sessions) {
    // The goals: 1,000 as before, 10,000 filled in within a quarter of a second; at both the
    // window never more than a frame (16 ms) without answering.
    for (const auto& [count, goal] : {std::pair{1000, 500}, std::pair{10000, 250}}) {
        Sessions(sessions, count);
        for (int i = 0; i < 3; ++i) {
            int rows = 0;
            double made = 0, frame = 0, filled = 0, gap = 0;
            const std::string out = Run("--many", nullptr);
            std::sscanf(out.c_str(), "%d %lf %lf %lf %lf", &rows, &made, &frame, &filled, &gap);
            std::printf(
                "%d files: %d rows, window made in %.1f ms, first frame at %.1f ms, all "
                "rows filled in at %.1f ms (goal < %d), the longest the window went "
                "without answering after its first frame %.1f ms (goal <= 16)\n",
                count, rows, made, frame, filled, goal, gap);
        }
    }
}

void LongHistory(const fs::path& sessions) {
    Sessions(sessions, 20);
    FillHistory(HistorySession(), directory::HISTORY_RUNS);
    for (int i = 0; i < 3; ++i) {
        int rows = 0;
        double shown = 0, sort = 0, kept = 0, gap = 0;
        const std::string out = Run("--history", nullptr);
        std::sscanf(out.c_str(), "%d %lf %lf %lf %lf", &rows, &shown, &sort, &kept, &gap);
        std::printf(
            "a history of %d runs: every run in the table %.1f ms after the dialog was made "
            "(goal < 500), sorted by its outcome in %.2f ms, one more run kept at the bound "
            "and the table read again in %.1f ms, the longest the window went without "
            "answering meanwhile %.1f ms (goal <= 16)\n",
            rows, shown, sort, kept, gap);
        FillHistory(HistorySession(), directory::HISTORY_RUNS);
    }
}

void QueueOfTwenty(const fs::path& root, const fs::path& sessions) {
    Sessions(sessions, 1000);
    // The stand-in dialer, found on PATH (none stands beside this program): it fails at
    // once, as the redials used up do, so the queue hands on as fast as it can.
    const fs::path bin = root / "bin";
    fs::create_directories(bin);
    {
        std::ofstream dialer(bin / "velmora-dialer");
        dialer << "#!/bin/sh\necho 'velmora-dialer: gave up after 1 dials: BUSY' >&2\nexit 1\n";
    }
    fs::permissions(bin / "velmora-dialer", fs::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    for (int i = 0; i < 3; ++i) {
        int rows = 0, runs = 0;
        double filled = 0, queue = 0, gap = 0;
        const std::string out = Run("--queue", nullptr);
        std::sscanf(out.c_str(), "%d %lf %lf %d %lf", &rows, &filled, &queue, &runs, &gap);
        std::printf(
            "a queue of %d on %d files: rows filled in at %.1f ms (goal < 500), %d runs in "
            "%.1f ms (%.1f ms a hand-over, the dialer's own start among it), the longest the "
            "window went without answering after its first frame %.1f ms (goal <= 16)\n",
            QUEUE_ENTRIES, rows, filled, runs, queue, runs ? queue / runs : 0.0, gap);
    }
    ::setenv("PATH", path.c_str(), 1);
}

}   // namespace
