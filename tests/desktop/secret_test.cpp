// A typed password does not stay in the process's memory. The program's own login step
// runs on the desktop build: the host's prompt arrives on a pseudo-terminal, the real
// prompt dialog is typed into key by key, the answer goes out through the real port, and
// then the whole readable memory of this process (/proc/self/mem over /proc/self/maps,
// freed heap included) is searched for the answer, after the send and again after the
// port's close that comes with the launch.
//
// The answer is put together at run time and lives, like everything the search itself
// reads, only in one mapping that the search leaves out, so that neither this binary nor
// the search can be what it finds.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "platform/windows.h"
#include "sequencer/core.h"
#include "sequencer/script.h"
#include "serial/line.h"
#include "serial/port.h"
#include "session/session.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// One private mapping for the answer, what the peer read and the search's window.
class SearchArea {
public:
    static constexpr size_t CHUNK = size_t{1} << 20;
    static constexpr size_t ANSWER_AT = 0;
    static constexpr size_t PEER_AT = 64;
    static constexpr size_t WINDOW_AT = 4096;
    static constexpr size_t SIZE = WINDOW_AT + CHUNK + 4096;

    SearchArea() {
        void* p = mmap(nullptr, SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    }
    ~SearchArea() {
        if (base_ != nullptr) munmap(base_, SIZE);
    }
    SearchArea(const SearchArea&) = delete;
    SearchArea& operator=(const SearchArea&) = delete;

    char* at(size_t offset) const { return base_ + offset; }
    uintptr_t begin() const { return reinterpret_cast<uintptr_t>(base_); }
    uintptr_t end() const { return begin() + SIZE; }

private:
    char* base_ = nullptr;
};

// Where a piece of the answer (PIECE characters in a row) lies, `stride` bytes apart (1:
// bytes as the program keeps them; 2: the toolkit's UTF-16; more: one character per record
// of an array, as an undo history keeps them); `address` is where the whole answer would
// begin. A piece, not all: the allocator writes its own pointers over the first bytes of
// a freed block.
struct Hit {
    uintptr_t address;
    size_t stride;
    std::string mapping;
};

constexpr size_t MOST_STRIDE = 24;
constexpr unsigned long LARGEST_MAPPING = 1ul << 32;
constexpr size_t PIECE = 6;

struct Mapping {
    uintptr_t from;
    uintptr_t to;
    std::string name;
};

std::vector<Mapping> ReadableMappings() {
    std::vector<Mapping> out;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        char perms[8] = {};
        int name = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %7s %*s %*s %*s %n", &from, &to, perms, &name) < 3)
            continue;
        std::string path = name > 0 ? line.substr(static_cast<size_t>(name)) : "";
        if (perms[0] != 'r' || path == "[vvar]" || path == "[vsyscall]") continue;
        // The address sanitizer's shadow and reserved spaces: terabytes, never filled.
        if (to - from > LARGEST_MAPPING) continue;
        out.push_back({from, to, path.empty() ? "[anonymous]" : path});
    }
    return out;
}

void ScanWindow(const char* window, size_t length, uintptr_t address, const char* answer, size_t n,
                const std::string& mapping, std::vector<Hit>& hits) {
    const char* const end = window + length;
    for (size_t first = 0; first + PIECE <= n; ++first) {
        const char* piece = answer + first;
        const char* p = window;
        while ((p = static_cast<const char*>(
                    std::memchr(p, piece[0], static_cast<size_t>(end - p)))) != nullptr) {
            for (size_t stride = 1; stride <= MOST_STRIDE; ++stride) {
                if (static_cast<size_t>(end - p) <= stride * (PIECE - 1)) break;
                size_t i = 1;
                while (i < PIECE && p[i * stride] == piece[i]) ++i;
                if (i == PIECE)
                    hits.push_back({address + static_cast<uintptr_t>(p - window) - first * stride,
                                    stride, mapping});
            }
            ++p;
        }
    }
}

// Every place of the answer in this process's readable memory, the search area left out.
std::vector<Hit> FindInMemory(const SearchArea& area, const char* needle, size_t n) {
    std::vector<Hit> hits;
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (mem < 0) {
        ADD_FAILURE() << "cannot open /proc/self/mem";
        return hits;
    }
    const std::vector<Mapping> mappings = ReadableMappings();
    char* const window = area.at(SearchArea::WINDOW_AT);
    const size_t overlap = MOST_STRIDE * PIECE;
    for (const Mapping& m : mappings) {
        for (uintptr_t at = m.from; at < m.to;) {
            if (at >= area.begin() && at < area.end()) {
                at = area.end();
                continue;
            }
            uintptr_t stop = std::min<uintptr_t>(m.to, at + SearchArea::CHUNK);
            if (at < area.begin() && stop > area.begin()) stop = area.begin();
            const ssize_t got = pread(mem, window, stop - at, static_cast<off_t>(at));
            if (got > 0) ScanWindow(window, static_cast<size_t>(got), at, needle, n, m.name, hits);
            // The next window starts a little early, for a match across the boundary.
            at = stop >= m.to || stop - at <= overlap ? stop : stop - overlap;
        }
    }
    close(mem);
    // A match across a boundary is found twice, and a whole answer once for each piece.
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) {
        return a.address != b.address ? a.address < b.address : a.stride < b.stride;
    });
    hits.erase(std::unique(hits.begin(), hits.end(),
                           [](const Hit& a, const Hit& b) {
                               return a.address == b.address && a.stride == b.stride;
                           }),
               hits.end());
    return hits;
}

std::string Describe(const std::vector<Hit>& hits) {
    std::string text;
    for (const Hit& h : hits) {
        char line[64];
        std::snprintf(line, sizeof line, "  %#lx stride %zu ",
                      static_cast<unsigned long>(h.address), h.stride);
        text += line + h.mapping + "\n";
    }
    return text;
}

// The answer, one more than each character, so that the binary holds no form of it.
constexpr char SHIFTED_ANSWER[] = {'r', 'w', '8', 'l', '{', '4', 'x', 'k',
                                   ':', 'y', 'b', '6', 'o', 'i', '3', 'u'};
constexpr size_t ANSWER_LENGTH = sizeof SHIFTED_ANSWER;

template <class Done>
bool RunUntil(Done done) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (!done() && Clock::now() < end) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

class SecretTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(area_.at(0), nullptr);
        char path[128];
        ASSERT_EQ(openpty(&master_, &slave_, path, nullptr, nullptr), 0);
        std::string pattern = (fs::temp_directory_path() / "velmora-secret-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "velmora" / "dosdevices");
        fs::create_symlink(path, dir_ / "velmora" / "dosdevices" / "com1");
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        session_ = (dir_ / "session.ini").string();
        // No Respond0: the answer is typed into the prompt, masked.
        std::ofstream(session_) << "[Comm]\nPort=COM1\nOutxCtsFlow=0\nfOutX=0\n"
                                   "[Login]\nExpect0=Password:\n";
        for (size_t i = 0; i < ANSWER_LENGTH; ++i)
            area_.at(SearchArea::ANSWER_AT)[i] = static_cast<char>(SHIFTED_ANSWER[i] - 1);
    }
    void TearDown() override {
        if (Port.PortOpen) ClosePort();
        unsetenv("XDG_CONFIG_HOME");
        close(master_);
        close(slave_);
        fs::remove_all(dir_);
    }

    const char* Answer() const { return area_.at(SearchArea::ANSWER_AT); }
    std::vector<Hit> Find() const { return FindInMemory(area_, Answer(), ANSWER_LENGTH); }

    // What the peer received; the answer only into the search area, so it is not copied out.
    size_t ReadPeer(char* into, size_t want) {
        size_t got = 0;
        RunUntil([&] {
            pollfd p{master_, POLLIN, 0};
            while (got < want && poll(&p, 1, 0) == 1) {
                const ssize_t n = read(master_, into + got, want - got);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            return got >= want;
        });
        return got;
    }

    SearchArea area_;
    int master_ = -1;
    int slave_ = -1;
    fs::path dir_;
    std::string session_;
};

TEST_F(SecretTest, TypedAnswerIsNotLeftInMemoryAfterTheSendNorAfterTheClose) {
    ASSERT_TRUE(Find().empty()) << "the answer is in memory before it is typed:\n"
                                << Describe(Find());
    App.AppInstance = &AppModule;
    ASSERT_EQ(CheckSessionFile(session_.c_str()), 1);
    ASSERT_EQ(SetupPort(), 1);
    // The modem dialogue comes first, so the answer does not begin the output queue.
    for (const char* command : {"ATZ", "AT&F", "ATDT5551234"}) SendLine(command);
    char dialogue[24];
    ASSERT_EQ(ReadPeer(dialogue, sizeof dialogue), sizeof dialogue);
    RunScript(EV_EXPIRED);
    const char prompt[] = "\r\nPassword: ";
    ASSERT_EQ(write(master_, prompt, sizeof prompt - 1), static_cast<ssize_t>(sizeof prompt - 1));
    ASSERT_TRUE(RunUntil([] { return InputWaiting() == 1; }));

    // Types into the prompt once it has the focus, one key at a time, as a person does.
    bool typed = false;
    QTimer typist;
    QObject::connect(&typist, &QTimer::timeout, [&] {
        QLineEdit* edit = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && edit == nullptr) edit = w->findChild<QLineEdit*>();
        if (edit == nullptr || !edit->hasFocus() || typed) return;
        typed = true;
        for (size_t i = 0; i < ANSWER_LENGTH; ++i) QTest::keyClick(edit, Answer()[i]);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Answer()[ANSWER_LENGTH - 1]);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    typist.start(10);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "the prompt was not answered";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) QTest::keyClick(w, Qt::Key_Return);
    });
    watchdog.start(15000);
    RunScript(EV_INPUT);   // the match opens the prompt; its answer goes out
    typist.stop();
    watchdog.stop();
    ASSERT_TRUE(typed);
    EXPECT_EQ(Script.ScriptStep, 1);

    // The answer went out, with its line end.
    ASSERT_EQ(ReadPeer(area_.at(SearchArea::PEER_AT), ANSWER_LENGTH + 2), ANSWER_LENGTH + 2);
    EXPECT_EQ(std::memcmp(area_.at(SearchArea::PEER_AT), Answer(), ANSWER_LENGTH), 0);
    EXPECT_EQ(std::memcmp(area_.at(SearchArea::PEER_AT) + ANSWER_LENGTH, "\r\n", 2), 0);

    std::vector<Hit> hits = Find();
    EXPECT_TRUE(hits.empty()) << "after the send, the answer is still at:\n" << Describe(hits);

    // The launch closes the port before the follow-on programs start.
    ClosePort();
    hits = Find();
    EXPECT_TRUE(hits.empty()) << "after the close, the answer is still at:\n" << Describe(hits);
}

}   // namespace
