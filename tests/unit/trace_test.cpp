// The dialogue trace and the reasons on standard error. The trace is opened once per
// process, so each case runs in a forked child that opens it, does its part and ends;
// the parent reads what arrived.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/common/trace_log.h"
#include "platform/profile.h"
#include "platform/reason.h"
#include "tests/common/files.h"
#include "tests/common/forked_child.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Waits for the child; the bound only stops a hang (a trace that blocks the caller).
bool Finished(pid_t child, int* status, std::chrono::seconds bound = 30s) {
    auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(child, status, WNOHANG) == child) return true;
        std::this_thread::sleep_for(10ms);
    }
    kill(child, SIGKILL);
    waitpid(child, status, 0);
    return false;
}

// Runs `work` in a child with the trace open on `target`; true when the child ended of
// itself with status 0.
bool InTracedChild(const std::string& target, const std::function<void()>& work,
                   const TracedField* fields = nullptr) {
    pid_t child = fork();
    if (child == 0) {
        common::OpenTrace(target.c_str(), fields);
        work();
        common::CloseTrace();
        _exit(0);
    }
    int status = 0;
    return child > 0 && Finished(child, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The lines of a trace file without their times.
std::vector<std::string> Events(const fs::path& file) {
    std::vector<std::string> events;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        size_t blank = line.find(' ');
        EXPECT_NE(blank, std::string::npos) << line;
        EXPECT_EQ(line.find_first_not_of("0123456789"), blank) << line;
        events.push_back(line.substr(blank + 1));
    }
    return events;
}

class TraceTest : public ::testing::Test {
protected:
    void SetUp() override { dir = MakeTempDir("velmora-trace"); }
    void TearDown() override { fs::remove_all(dir); }

    // The events that `work` traced, between the trace's own first and last lines.
    std::vector<std::string> Traced(const std::function<void()>& work,
                                    const TracedField* fields = nullptr) {
        fs::path file = dir / "trace.log";
        fs::remove(file);
        EXPECT_TRUE(InTracedChild(file.string(), work, fields));
        std::vector<std::string> events = Events(file);
        EXPECT_FALSE(events.empty());
        if (!events.empty()) {
            EXPECT_EQ(events.back(), "trace end");
            events.pop_back();
        }
        return events;
    }

    fs::path dir;
};

TEST(TraceEscapes, BytesArePrintable) {
    EXPECT_EQ(common::EscapeBytes(std::string("AT&F\r\n\\ ok\x1b\x7f\x01\xe9", 14)),
              "AT&F\\r\\n\\\\ ok\\x1b\\x7f\\x01\\xe9");
    EXPECT_EQ(common::EscapeBytes(std::string("\0", 1)), "\\x00");
}

// A typed password, or a Respond that would be masked, must never be readable in the
// trace, nor the host's echo of it; the host's own words must be, however the reads fall.
// The sent side: the answer as "***", however the port takes it.
TEST_F(TraceTest, SecretsAreMaskedOnTheWayOut) {
    struct Case {
        const char* what;
        std::function<void()> work;
        std::vector<std::string> expected;
    } cases[] = {
        {"a typed answer and its line end",
         [] {
             MarkSecret(8);
             common::TraceSent("hunter22");
             common::TraceSent("\r\n");
             common::TraceSent("menu\r\n");
         },
         {"sent ***", "sent \\r\\n", "sent menu\\r\\n"}},
        {"a secret taken by the port in two blocks",
         [] {
             MarkSecret(4);
             common::TraceSent("ab");
             common::TraceSent("cdef\r\n");
         },
         {"sent ***", "sent ***ef\\r\\n"}},
        {"no secret",
         [] {
             MarkSecret(0);
             common::TraceSent("ATZ\r\n");
             common::TraceReceived("ATZ\r\r\nOK\r\n");
         },
         {"sent ATZ\\r\\n", "received ATZ\\r\\r\\nOK\\r\\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Traced(c.work), c.expected);
    }
}

// The way back: after the answer and its line end have gone out, the host's bytes come in
// reads as the line delivers them (each read up to two pieces, as the port's ring gives
// them). Only the bytes that repeat the answer are hidden.
TEST_F(TraceTest, OnlyTheHostsEchoOfASecretIsMasked) {
    using Read = std::pair<std::string, std::string>;
    struct Case {
        const char* what;
        const char* answer;
        std::vector<Read> reads;
        std::vector<std::string> received;   // the "received" lines' details
    } cases[] = {
        {"echo, line end and the host's next words in one read",
         "hunter22",
         {{"hunter22\r\nWelcome\r\n", ""}},
         {"***\\r\\nWelcome\\r\\n"}},
        {"echo and the next prompt in one read",
         "guest",
         {{"guest\r\nPassword: ", ""}},
         {"***\\r\\nPassword: "}},
        {"echo and the refusal in one read",
         "hunter22",
         {{"hunter22\r\nLogin incorrect\r\nlogin: ", ""}},
         {"***\\r\\nLogin incorrect\\r\\nlogin: "}},
        {"no echo: the next prompt without a line end",
         "guest",
         {{"Password: ", ""}},
         {"Password: "}},
        {"no echo: the refusal",
         "hunter22",
         {{"\r\nLogin incorrect\r\n", ""}},
         {"\\r\\nLogin incorrect\\r\\n"}},
        {"an echo over several reads and both pieces of a read",
         "secret",
         {{"sec", ""}, {"r", "et"}, {"\r", "\nmenu"}, {"more", ""}},
         {"***", "\\r\\nmenu", "more"}},
        {"an echo a byte per read, the refusal with its last byte",
         "pw1",
         {{"p", ""}, {"w", ""}, {"1\r\nLogin incorrect\r\n", ""}},
         {"***\\r\\nLogin incorrect\\r\\n"}},
        {"an echo split inside a read's two pieces", "pw", {{"p", "w\nok"}}, {"***\\nok"}},
        {"an echo cut short by the host's line end",
         "hunter22",
         {{"hunt", ""}, {"\r\nToo long\r\n", ""}},
         {"***\\r\\nToo long\\r\\n"}},
        {"the host's words that begin like the answer, split where they do",
         "secret",
         {{"Enter se", ""}, {"cond password\r\n", ""}},
         {"Enter ", "second password\\r\\n"}},
        {"the rest of the prompt before the echo",
         "hunter22",
         {{" hunter22\r\n", ""}},
         {" ***\\r\\n"}},
        {"a byte that breaks the echo's start is tried again as its start",
         "aab",
         {{"aaab\r\n", ""}},
         {"a***\\r\\n"}},
        {"a host that echoes stars", "hunter22", {{"********\r\n", ""}}, {"********\\r\\n"}},
        {"after the host's line end, the answer's bytes are the host's words",
         "guest",
         {{"\r\nguest logged in\r\n", ""}},
         {"\\r\\nguest logged in\\r\\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected = {"sent ***", "sent \\r\\n"};
        for (const std::string& r : c.received) expected.push_back("received " + r);
        EXPECT_EQ(Traced([&] {
                      MarkSecret(static_cast<int16_t>(std::strlen(c.answer)));
                      common::TraceSent(c.answer);
                      common::TraceSent("\r\n");
                      for (const Read& r : c.reads) common::TraceReceived(r.first, r.second);
                  }),
                  expected);
    }
}

// A read held back as the possible start of the echo is decided, as echo, when the watch
// ends first: the dialer sends its next line, a new answer goes out, or the trace ends.
TEST_F(TraceTest, AHeldBackStartOfTheEchoIsMaskedWhenTheWatchEnds) {
    struct Case {
        const char* what;
        std::function<void()> end;
        std::vector<std::string> after;
    } cases[] = {
        {"the next line",
         [] { common::TraceSent("menu\r\n"); },
         {"received ***", "sent menu\\r\\n"}},
        {"a new answer",
         [] {
             MarkSecret(2);
             common::TraceSent("xy");
         },
         {"received ***", "sent ***"}},
        {"the end of the trace", [] {}, {"received ***"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> expected = {"sent ***", "sent \\r\\n"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(Traced([&] {
                      MarkSecret(2);
                      common::TraceSent("pw");
                      common::TraceSent("\r\n");
                      common::TraceReceived("p");
                      c.end();
                  }),
                  expected);
    }
}

TEST_F(TraceTest, NamedFieldsAreTracedWhenTheyChange) {
    static const TracedField fields[] = {{106, "status"}, {107, "countdown"}, {0, nullptr}};
    std::vector<std::string> events = Traced(
        [] {
            common::TraceField(106, "Dialing...");
            common::TraceField(107, "30");
            common::TraceField(107, "30");         // the same text again: no change
            common::TraceField(101, "555-1234");   // a field the trace does not follow
            common::TraceField(106, "BUSY");
        },
        fields);
    EXPECT_EQ(events,
              (std::vector<std::string>{"status Dialing...", "countdown 30", "status BUSY"}));
}

TEST_F(TraceTest, SessionFileWritesAndTheirResults) {
    const std::string file = (dir / "session.ini").string();
    const std::string nowhere = (dir / "no-such-folder" / "session.ini").string();
    std::vector<std::string> events = Traced([&] {
        WritePrivateProfileString("Month", "Calls", "3", file.c_str());
        WritePrivateProfileString("Window", "XPosition", "-12", nowhere.c_str());
    });
    EXPECT_EQ(events, (std::vector<std::string>{"write [Month] Calls=3 ok",
                                                "write [Window] XPosition=-12 failed"}));
}

// Inside a write batch a write only waits for the commit, which alone says whether it
// reaches the file: the trace calls such a write pending and gives the commit a line of
// its own with its result. A limit on file sizes makes the second commit's rewrite fail,
// for root too, and leaves the file as the first commit wrote it.
TEST_F(TraceTest, BatchWritesArePendingUntilTheCommitSaysHowItWent) {
    const std::string file = (dir / "session.ini").string();
    std::ofstream(file) << "[Host]\nName=" << std::string(8192, 'x') << "\n";
    std::vector<std::string> events = Traced([&] {
        auto batch = [&](const char* calls) {
            ProfileBatch batch(file.c_str());
            WritePrivateProfileString("Month", "Calls", calls, file.c_str());
            WritePrivateProfileString("Total", "Calls", calls, file.c_str());
            common::Trace("returned", batch.Commit() ? "TRUE" : "FALSE");
        };
        batch("3");
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
        batch("4");
    });
    EXPECT_EQ(events,
              (std::vector<std::string>{
                  "write [Month] Calls=3 pending", "write [Total] Calls=3 pending",
                  "commit 2 writes ok", "returned TRUE", "write [Month] Calls=4 pending",
                  "write [Total] Calls=4 pending", "commit 2 writes failed", "returned FALSE"}));
    EXPECT_EQ(GetPrivateProfileInt("Month", "Calls", 0, file.c_str()), 3u);
    EXPECT_EQ(GetPrivateProfileInt("Total", "Calls", 0, file.c_str()), 3u);
}

// The trace is created private: it carries numbers, names and the whole dialogue. An
// existing file is appended to, never cut.
TEST_F(TraceTest, FileIsPrivateAndAppendedTo) {
    fs::path file = dir / "trace.log";
    std::ofstream(file) << "earlier run\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(InTracedChild(file.string(), [] { common::Trace("start", "x"); }));
    std::ifstream in(file);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "earlier run");

    fs::path fresh = dir / "fresh.log";
    ASSERT_TRUE(InTracedChild(fresh.string(), [] { common::Trace("start", "x"); }));
    EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// A trace nobody reads (a FIFO whose reader is asleep) or that cannot take a byte
// (/dev/full) must not hold up the caller: lines are lost instead, and counted.
TEST_F(TraceTest, StuckTraceLosesLinesNotTime) {
    const std::string line(100, 'x');
    auto flood = [&] {
        for (int i = 0; i < 20000; ++i) common::Trace("sent", line);   // 2 MB
    };
    EXPECT_TRUE(InTracedChild("/dev/full", flood));

    fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        common::OpenTrace(fifo.c_str(), nullptr);
        flood();
        char done = 'd';
        if (write(ready[1], &done, 1) != 1) _exit(3);
        common::CloseTrace();   // the reader wakes up now; the rest gets through
        _exit(0);
    }
    close(ready[1]);
    // The flood is over while nobody read; a trace that blocked would never get here.
    pollfd flooded{ready[0], POLLIN, 0};
    bool over = poll(&flooded, 1, 30000) == 1;
    if (!over) kill(child, SIGKILL);
    ASSERT_TRUE(over);
    char done = 0;
    ASSERT_EQ(read(ready[0], &done, 1), 1);
    close(ready[0]);
    std::string text;
    int status = 0;
    bool ended = false;
    auto end = std::chrono::steady_clock::now() + 30s;
    while (!ended && std::chrono::steady_clock::now() < end) {
        char buf[65536];
        ssize_t n = read(reader, buf, sizeof buf);
        if (n > 0) text.append(buf, static_cast<size_t>(n));
        if (n <= 0) {
            ended = waitpid(child, &status, WNOHANG) == child;
            std::this_thread::sleep_for(5ms);
        }
    }
    if (!ended) ended = Finished(child, &status);
    close(reader);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(text.rfind("0 sent xxx", 0), 0u);
    EXPECT_NE(text.find(" lines lost\n"), std::string::npos);
    EXPECT_LT(text.size(), 2'000'000u);
    EXPECT_NE(text.rfind(" trace end\n"), std::string::npos);
}

// What `work`, run in a child, writes to standard error; the child must end with 0.
std::string SaidByChild(const std::function<int()>& work) {
    int status = -1;
    std::string said = StandardErrorOfChild(work, &status);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return said;
}

TEST_F(TraceTest, UnopenableTargetSaysSoAndTracesNothing) {
    std::string target = (dir / "no-such-folder" / "trace.log").string();
    std::string said = SaidByChild([&] {
        common::OpenTrace(target.c_str(), nullptr);
        return common::Tracing() ? 1 : 0;
    });
    EXPECT_EQ(said, "velmora-dialer: trace " + target +
                        ": No such file or directory — no trace is written\n");
}

// A number or a host's name from the session file may hold terminal controls (OSC
// 0x9D ... ST 0x9C retitles an xterm): the note on standard error and every trace line
// carry them escaped.
TEST_F(TraceTest, ControlsFromTheSessionFileReachNoTerminal) {
    static const TracedField fields[] = {{101, "phone"}, {0, nullptr}};
    const std::string hostile =
        "555\x9d"
        "0;TITLE\x9c \xc2\x9b"
        "2J\x1b[0m \xe2\x80\x94";
    const std::string shown = "555\\x9D0;TITLE\\x9C \\xC2\\x9B2J\\x1B[0m \xe2\x80\x94";
    fs::path file = dir / "trace.log";
    std::string said = SaidByChild([&] {
        common::OpenTrace(file.c_str(), fields);
        ReportNote(("no result from the modem of dialling " + hostile).c_str());
        common::TraceField(101, hostile);
        common::CloseTrace();
        return 0;
    });
    EXPECT_EQ(said, "velmora-dialer: no result from the modem of dialling " + shown + "\n");
    EXPECT_EQ(Events(file),
              (std::vector<std::string>{"note no result from the modem of dialling " + shown,
                                        "phone " + shown, "trace end"}));
}

// Why a session file cannot be used; the unreadable case runs as nobody, since root
// reads every file.
TEST_F(TraceTest, UnreadableFileSaysWhy) {
    fs::path file = dir / "session.ini";
    std::ofstream(file) << "[Comm]\n";
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    fs::path fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    struct Case {
        fs::path path;
        bool asNobody;
        const char* why;
    } cases[] = {
        {dir / "missing.ini", false, "No such file or directory"},
        {dir, false, "is a directory"},
        {fifo, false, "not a regular file"},
        {file, true, "Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string said = SaidByChild([&] {
            if (c.asNobody && !BecomeNobody()) return 2;
            ReportUnreadableFile("session file", c.path.c_str());
            return 0;
        });
        EXPECT_EQ(said, "velmora-dialer: session file " + c.path.string() + ": " + c.why + "\n");
    }
}

}   // namespace
