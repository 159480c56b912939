// Call statistics and the call clock.
#include "tests/common/case_name.h"
#include "tests/common/files.h"
#include "tests/sim/program_fixture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>

namespace {

TEST(ElapsedTest, SumsCarryAtMostOneUnitIntoEachPlace) {
    struct Case {
        Elapsed a, b, sum;
    };
    const Case cases[] = {
        {{0, 59, 59}, {0, 0, 1}, {1, 0, 0}},        {{10, 30, 40}, {0, 45, 30}, {11, 16, 10}},
        {{0, 0, 100}, {0, 0, 30}, {0, 1, 10}},      {{0, 0, -5}, {0, 0, 1}, {0, 0, -4}},
        {{0, 100, 0}, {0, 30, 0}, {1, 10, 0}},      {{0, -70, 0}, {0, 0, 0}, {0, -70, 0}},
        {{32767, 0, 0}, {1, 0, 0}, {-32768, 0, 0}},   // 16-bit hours wrap as stored
        {{123, 59, 59}, {0, 0, 1}, {124, 0, 0}},
    };
    for (const Case& c : cases) {
        Elapsed s = AddElapsed(c.a, c.b);
        EXPECT_EQ(s.hours, c.sum.hours);
        EXPECT_EQ(s.minutes, c.sum.minutes);
        EXPECT_EQ(s.seconds, c.sum.seconds);
    }
}

TEST(ElapsedTest, FormatsWithAtLeastTwoDigitsEach) {
    struct Case {
        Elapsed e;
        const char* text;
    };
    const Case cases[] = {
        {{1, 2, 3}, "01:02:03"},
        {{123, 4, 5}, "123:04:05"},
        {{0, 0, 0}, "00:00:00"},
        {{-1, -5, 7}, "-1:-5:07"},
        {{-32768, -32768, -32768}, "-32768:-32768:-32768"},
    };
    for (const Case& c : cases) {
        char out[21];
        FormatElapsed(c.e, out);
        EXPECT_STREQ(out, c.text);
    }
}

// The call handed over to a program that still runs when the window closes: the close
// leaves the call to it and goes on at once, so the call's time ends at the close.
const std::string HANDED_TO_PPPD = "[Execute]\nProgram0=pppd call velmora\n";

class StatsTest : public ProgramTest {
protected:
    void CloseAt(int64_t timeMs) {
        sim::At(timeMs, [] { sim::RequestClose(sim::FindDialog("#1")); });
    }
    struct Shown {
        std::string name, phone, monthCalls, monthTime, totalCalls, totalTime, title;
    };
    void Snapshot(int64_t timeMs) {
        sim::At(timeMs, [this] {
            HWND w = sim::FindDialog("#1");
            shown_ = Shown{sim::FieldText(w, IDC_NAME),
                           sim::FieldText(w, IDC_PHONE),
                           sim::FieldText(w, IDC_MONTHCALLS),
                           sim::FieldText(w, IDC_MONTHTIME),
                           sim::FieldText(w, IDC_TOTALCALLS),
                           sim::FieldText(w, IDC_TOTALTIME),
                           sim::Title(w)};
        });
    }
    Shown shown_;
};

TEST_F(StatsTest, FirstStartWithoutStatisticsShowsZeroAndWritesLastAndTheFigures) {
    WriteSession("[Host]\nName=Velmora BBS\nPhone=555-1234\n");
    sim::SetToday(12);
    Snapshot(100);
    CloseAt(200);
    Run();
    EXPECT_EQ(shown_.name, "Velmora BBS");
    EXPECT_EQ(shown_.phone, "555-1234");
    EXPECT_EQ(shown_.monthCalls, "0");
    EXPECT_EQ(shown_.totalCalls, "0");
    EXPECT_EQ(shown_.monthTime, "00:00:00");
    EXPECT_EQ(shown_.totalTime, "00:00:00");
    EXPECT_EQ(shown_.title, "Velmora Dialer ");
    EXPECT_EQ(ReadInt("Month", "Last"), 12);
    for (const char* section : {"Month", "Total"}) {
        EXPECT_EQ(ReadInt(section, "Calls"), 0);
        EXPECT_EQ(ReadInt(section, "Hours"), 0);
        EXPECT_EQ(ReadInt(section, "Minutes"), 0);
        EXPECT_EQ(ReadInt(section, "Seconds"), 0);
    }
}

struct MonthCase {
    const char* what;
    int16_t last;
    int16_t today;
    bool reset;
};
const MonthCase MONTH_CASES[] = {
    {"the first of the next month", 31, 1, true},
    {"a later day", 5, 10, false},
    {"the same day", 10, 10, false},
    {"a day lower by one", 11, 10, true},
};
class NewMonth : public StatsTest, public testing::WithParamInterface<MonthCase> {};

TEST_P(NewMonth, IsSeenOnlyWhenTheDayGoesDown) {
    const MonthCase& c = GetParam();
    SCOPED_TRACE(std::to_string(c.last) + " -> " + std::to_string(c.today));
    WriteSession("[Month]\nLast=" + std::to_string(c.last) +
                 "\nCalls=7\nHours=3\nMinutes=4\nSeconds=5\n"
                 "[Total]\nCalls=40\nHours=123\nMinutes=4\nSeconds=5\n");
    sim::SetToday(c.today);
    Snapshot(100);
    sim::At(150, [this, c] {
        // The reset is written at load, before the close writes anything.
        EXPECT_EQ(ReadInt("Month", "Calls"), c.reset ? 0 : 7);
        EXPECT_EQ(ReadInt("Month", "Hours"), c.reset ? 0 : 3);
        EXPECT_EQ(ReadInt("Month", "Last"), c.today);
    });
    CloseAt(200);
    Run();
    EXPECT_EQ(shown_.monthCalls, c.reset ? "0" : "7");
    EXPECT_EQ(shown_.monthTime, c.reset ? "00:00:00" : "03:04:05");
    EXPECT_EQ(shown_.totalCalls, "40");
    EXPECT_EQ(shown_.totalTime, "123:04:05");
    // A close without a connection writes back what was loaded.
    EXPECT_EQ(ReadInt("Total", "Calls"), 40);
    EXPECT_EQ(ReadInt("Total", "Hours"), 123);
    EXPECT_EQ(ReadInt("Month", "Minutes"), c.reset ? 0 : 4);
}
INSTANTIATE_TEST_SUITE_P(Table, NewMonth, testing::ValuesIn(MONTH_CASES), CaseName<MonthCase>);

TEST_F(StatsTest, ConnectedCallIsCountedOnceAndItsTimeAddedAtClose) {
    WriteSession(
        "[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n"
        "[Month]\nLast=1\nCalls=2\nHours=0\nMinutes=59\nSeconds=30\n"
        "[Total]\nCalls=9\nHours=1\nMinutes=0\nSeconds=0\n");
    AnswerUsualDialogue(*modem_);
    sim::SetTimeLimit(2 * 3600 * 1000);
    std::vector<std::string> titles;
    // Connected at 3 s: the clock's first second is at 4 s.
    sim::At(4001, [&] { titles.push_back(sim::Title(sim::FindDialog("#1"))); });
    sim::At(3000 + 3661 * 1000 + 1, [&] {
        HWND w = sim::FindDialog("#1");
        titles.push_back(sim::Title(w));
        // The count fields keep what was shown at start.
        EXPECT_EQ(sim::FieldText(w, IDC_MONTHCALLS), "2");
        EXPECT_EQ(sim::FieldText(w, IDC_TOTALCALLS), "9");
        sim::PressButton(w, IDC_QUIT);
    });
    Run();
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Velmora Dialer 00:00:01", "Velmora Dialer 01:01:01"}));
    auto kills = Of(sim::Rec::TimerKill, TIMER_CLOCK);
    ASSERT_EQ(kills.size(), 1u);   // stopped by the close, not before
    EXPECT_EQ(kills[0].time, 3664001 + 500 + 3500);
    // The clock runs through the launch and the hang-up until the close: 3661 s to the
    // Quit, then one tick and seven more to the close (4 s), so 3665 s in all.
    EXPECT_EQ(ReadInt("Month", "Calls"), 3);
    EXPECT_EQ(ReadInt("Total", "Calls"), 10);
    EXPECT_EQ(ReadInt("Month", "Hours"), 2);
    EXPECT_EQ(ReadInt("Month", "Minutes"), 0);
    EXPECT_EQ(ReadInt("Month", "Seconds"), 35);
    EXPECT_EQ(ReadInt("Total", "Hours"), 2);
    EXPECT_EQ(ReadInt("Total", "Minutes"), 1);
    EXPECT_EQ(ReadInt("Total", "Seconds"), 5);

    // The next start shows both counts one higher.
    Restart();
    Snapshot(100);
    CloseAt(200);
    sim::SetToday(15);
    Run();
    EXPECT_EQ(shown_.monthCalls, "3");
    EXPECT_EQ(shown_.totalCalls, "10");
}

// Two copies of the program on two ports share one session file, each with one connected
// call, in every order of start and end. Before, each close wrote back the figures its
// copy had loaded plus its own call, so the copy that closed last undid the other's call
// and time, and a new month started by the later copy came undone by the earlier one.
class TwoCopiesTest : public StatsTest {
protected:
    struct Copy {
        pid_t pid = -1;
        int events = -1;   // from the copy: 'L' loaded, 'R' ready to close
        int go = -1;       // to the copy: close now
    };
    // Runs one copy in a child process: connected at 3 s, closed at closeMs once told to.
    Copy Start(int16_t today, int64_t closeMs) {
        int up[2], down[2];
        EXPECT_EQ(::pipe(up), 0);
        EXPECT_EQ(::pipe(down), 0);
        Copy copy;
        copy.pid = ::fork();
        if (copy.pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            Restart();
            AnswerUsualDialogue(*modem_);
            sim::SetToday(today);
            int events = up[1], go = down[0];
            auto say = [events](char c) {
                if (::write(events, &c, 1) != 1) ::_exit(3);
            };
            sim::At(100, [say] { say('L'); });
            sim::At(closeMs, [say, go] {
                say('R');
                char c;
                if (::read(go, &c, 1) != 1) ::_exit(4);
                sim::RequestClose(sim::FindDialog("#1"));
            });
            Run();
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        copy.events = up[0];
        copy.go = down[1];
        return copy;
    }
    static void Await(const Copy& copy, char event) {
        char c = 0;
        ASSERT_EQ(::read(copy.events, &c, 1), 1);
        ASSERT_EQ(c, event);
    }
    static void Close(Copy& copy) {
        char c = 'G';
        ASSERT_EQ(::write(copy.go, &c, 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(copy.pid, &status, 0), copy.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ::close(copy.events);
        ::close(copy.go);
    }
};

struct TwoCopiesCase {
    const char* what;
    int16_t last, firstDay, secondDay;
    bool newMonth;
};
const TwoCopiesCase TWO_COPIES_CASES[] = {
    {"same month", 5, 5, 5, false},
    {"the second copy starts the new month", 31, 31, 1, true},
    {"the first copy starts the new month, the second sees it begun", 31, 1, 1, true},
};
// A row: the round (each order is run three times), the case, which copy starts first,
// which ends first.
class TwoCopiesOrder
    : public TwoCopiesTest,
      public testing::WithParamInterface<std::tuple<int, TwoCopiesCase, int, int>> {};

TEST_P(TwoCopiesOrder, NeitherLosesACallOrASecond) {
    const auto& [round, c, firstStarter, firstEnder] = GetParam();
    SCOPED_TRACE(::testing::Message()
                 << c.what << ", copy " << firstStarter << " starts first, copy " << firstEnder
                 << " ends first, round " << round);
    // Copy 0 has a call of 7 s (closed at 10 s), copy 1 one of 17 s (closed at 20 s).
    const int64_t closeMs[2] = {10001, 20001};
    const Elapsed callTime[2] = {{0, 0, 7}, {0, 0, 17}};
    const Elapsed monthBefore{0, 59, 50}, totalBefore{1, 0, 0};
    WriteSession("[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n" + HANDED_TO_PPPD +
                 "[Month]\nLast=" + std::to_string(c.last) +
                 "\nCalls=2\nHours=0\nMinutes=59\nSeconds=50\n"
                 "[Total]\nCalls=9\nHours=1\nMinutes=0\nSeconds=0\n");
    Copy copies[2];
    const int secondStarter = 1 - firstStarter;
    copies[firstStarter] = Start(c.firstDay, closeMs[firstStarter]);
    ASSERT_NO_FATAL_FAILURE(Await(copies[firstStarter], 'L'));
    copies[secondStarter] = Start(c.secondDay, closeMs[secondStarter]);
    ASSERT_NO_FATAL_FAILURE(Await(copies[secondStarter], 'L'));
    for (const Copy& copy : copies) ASSERT_NO_FATAL_FAILURE(Await(copy, 'R'));
    ASSERT_NO_FATAL_FAILURE(Close(copies[firstEnder]));
    ASSERT_NO_FATAL_FAILURE(Close(copies[1 - firstEnder]));

    Elapsed month = c.newMonth ? Elapsed{} : monthBefore;
    Elapsed total = totalBefore;
    for (int copy : {firstEnder, 1 - firstEnder}) {
        month = AddElapsed(month, callTime[copy]);
        total = AddElapsed(total, callTime[copy]);
    }
    EXPECT_EQ(ReadInt("Total", "Calls"), 11);
    EXPECT_EQ(ReadInt("Month", "Calls"), c.newMonth ? 2 : 4);
    EXPECT_EQ(ReadInt("Month", "Last"), c.secondDay);
    for (auto [section, e] : {std::pair{"Month", month}, std::pair{"Total", total}}) {
        SCOPED_TRACE(section);
        EXPECT_EQ(ReadInt(section, "Hours"), e.hours);
        EXPECT_EQ(ReadInt(section, "Minutes"), e.minutes);
        EXPECT_EQ(ReadInt(section, "Seconds"), e.seconds);
    }
}
// A row's name: the case, the orders and the round.
std::string TwoCopiesName(const testing::TestParamInfo<TwoCopiesOrder::ParamType>& row) {
    const auto& [round, c, firstStarter, firstEnder] = row.param;
    return CaseName(std::string(c.what) + ", copy " + std::to_string(firstStarter) +
                    " starts first, copy " + std::to_string(firstEnder) + " ends first, round " +
                    std::to_string(round));
}
INSTANTIATE_TEST_SUITE_P(Table, TwoCopiesOrder,
                         testing::Combine(testing::Range(0, 3), testing::ValuesIn(TWO_COPIES_CASES),
                                          testing::Values(0, 1), testing::Values(0, 1)),
                         TwoCopiesName);

// ---------------------------------------------------------------------------------------
// A session file that cannot be written at once: another program's lock, a full disk (a
// file-size limit stands in for it), a UTF-16 file.

// Another program's hold on the session file's lock (a descriptor of its own: flock()
// locks of two descriptors conflict also within one process).
class LockHolder {
public:
    void Take(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd_, 0);
        ASSERT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
    }
    void LetGo() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    ~LockHolder() { LetGo(); }

private:
    int fd_ = -1;
};

// A file-size limit below the session file's size (which the tests' files pass with a long
// comment), above what standard error takes: every rewrite fails as on a full disk.
class SizeLimit {
public:
    void Set() {
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_), 0);
        oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = 2048;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        set_ = true;
    }
    void Lift() {
        if (!set_) return;
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldHandler_);
        set_ = false;
    }
    ~SizeLimit() { Lift(); }

private:
    struct rlimit old_ {};
    void (*oldHandler_)(int) = SIG_DFL;
    bool set_ = false;
};

const std::string LONG_COMMENT = ";" + std::string(3000, '-') + "\n";

class UnwritableTest : public StatsTest {
protected:
    // Last month's figures, and a call of 7 s (connected at 3 s, closed at 10 s) on the
    // first day of a new month.
    void WriteLastMonth() {
        WriteSession("[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n" + HANDED_TO_PPPD +
                     "[Month]\nLast=31\nCalls=7\nHours=3\nMinutes=4\nSeconds=5\n"
                     "[Total]\nCalls=40\nHours=1\nMinutes=0\nSeconds=0\n" +
                     LONG_COMMENT);
        AnswerUsualDialogue(*modem_);
        sim::SetToday(1);
    }
    void ExpectNewMonthWithTheCall() {
        EXPECT_EQ(ReadInt("Month", "Last"), 1);
        EXPECT_EQ(ReadInt("Month", "Calls"), 1);
        EXPECT_EQ(ReadInt("Month", "Hours"), 0);
        EXPECT_EQ(ReadInt("Month", "Minutes"), 0);
        EXPECT_EQ(ReadInt("Month", "Seconds"), 7);
        EXPECT_EQ(ReadInt("Total", "Calls"), 41);
        EXPECT_EQ(ReadInt("Total", "Seconds"), 7);
    }
    std::vector<sim::Record> Boxes() { return Of(sim::Rec::MessageBox); }
    // The desktop notifications with this text.
    static std::vector<sim::Record> Told(const std::string& text) {
        std::vector<sim::Record> told;
        for (const sim::Record& r : Of(sim::Rec::Notified))
            if (r.text == text) told.push_back(r);
        return told;
    }
    std::string Unsaved(const std::string& reason) {
        return "The call statistics could not be saved to " + path_ + ": " + reason;
    }
    LockHolder holder_;
    SizeLimit limit_;
};

TEST_F(UnwritableTest, MonthStartedAtAStartThatCouldNotWriteReachesTheFileAtTheClose) {
    // Before, the month check was lost with the start's write: the run added its call to
    // last month's figures and left Last as it was, so the next start reset the month
    // and this month's call was lost.
    for (bool lock : {true, false}) {
        SCOPED_TRACE(lock ? "a lock held at the start" : "a full disk at the start");
        Restart();
        WriteLastMonth();
        if (lock) {
            ASSERT_NO_FATAL_FAILURE(holder_.Take(path_));
            sim::At(1000, [this] { holder_.LetGo(); });
        } else {
            ASSERT_NO_FATAL_FAILURE(limit_.Set());
            sim::At(1000, [this] { limit_.Lift(); });
        }
        Snapshot(100);
        sim::At(150, [this] { EXPECT_EQ(ReadInt("Month", "Last"), 31); });   // not written
        CloseAt(10001);
        ::testing::internal::CaptureStderr();
        Run();
        EXPECT_EQ(sim::ExitStatus(), 0);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown_.monthCalls, "0");
        EXPECT_EQ(shown_.monthTime, "00:00:00");
        EXPECT_EQ(shown_.totalCalls, "40");
        ExpectNewMonthWithTheCall();
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(UnwritableTest, CloseWaitsForALockThatIsLetGoWithTheWindowAnswering) {
    // Before, the close waited 5 s with the window frozen, then lost the call's figures
    // and ended with status 0.
    WriteLastMonth();
    sim::At(5000, [this] { holder_.Take(path_); });
    sim::At(15200, [this] { holder_.LetGo(); });
    std::string during;
    sim::At(12000, [&] { during = sim::FieldText(sim::FindDialog("#1"), IDC_STATUS); });
    CloseAt(10001);
    Run();
    EXPECT_EQ(sim::ExitStatus(), 0);
    EXPECT_FALSE(sim::TimedOut());
    EXPECT_EQ(during, "Saving the call statistics...");
    ExpectNewMonthWithTheCall();
    EXPECT_TRUE(Boxes().empty());
    // Ended at the first try after the lock was let go.
    auto end = Of(sim::Rec::DialogEnd);
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(end.back().time, 10001 + 5500);
}

TEST_F(UnwritableTest, CloseThatCannotWriteSaysSoAndEndsWithStatusOne) {
    struct Case {
        const char* what;
        const char* reason;
        int64_t boxAt;   // when the box opens
        int askAgain;    // during the wait: 0 not, 1 a close request, 2 Quit
    };
    const Case cases[] = {
        {"a lock never let go", "it is locked by another program", 10001 + 30000, 0},
        {"a full disk", nullptr, 10001, 0},
        {"a second close request during the wait", "it is locked by another program", 11001, 1},
        {"Quit during the wait", "it is locked by another program", 11001, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        WriteSession("[Modem]\nInit=AT&F\nOK=OK\n[Host]\nPhone=5551234\n" + HANDED_TO_PPPD +
                     "[Month]\nLast=1\n[Total]\nCalls=40\n" + LONG_COMMENT);
        AnswerUsualDialogue(*modem_);
        sim::SetToday(1);
        const std::string before = ReadSession();
        const std::string reason = c.reason ? c.reason : std::strerror(EFBIG);
        if (c.reason)
            sim::At(5000, [this] { holder_.Take(path_); });
        else
            sim::At(5000, [this] { limit_.Set(); });
        CloseAt(10001);
        if (c.askAgain == 1) CloseAt(11001);
        if (c.askAgain == 2) QuitAt(11001);
        ::testing::internal::CaptureStderr();
        Run();
        int status = sim::ExitStatus();
        std::string said = ::testing::internal::GetCapturedStderr();
        holder_.LetGo();
        limit_.Lift();

        EXPECT_EQ(status, 1);
        EXPECT_EQ(ReadSession(), before);
        auto boxes = Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, Unsaved(reason));
        EXPECT_EQ(boxes[0].detail, "Trouble");
        EXPECT_EQ(boxes[0].id, static_cast<int>(MB_ICONSTOP));
        EXPECT_EQ(boxes[0].time, c.boxAt);
        EXPECT_TRUE(Told(Unsaved(reason)).empty());   // the box says it
        // The line once, as the box: a second report of the same failure would repeat it.
        const std::string line = "velmora-dialer: " + Unsaved(reason) + "\n";
        const size_t first = said.find(line);
        EXPECT_NE(first, std::string::npos) << said;
        EXPECT_EQ(said.find(line, first + 1), std::string::npos) << said;
    }
}

TEST_F(UnwritableTest, ReasonThatNoBoxShowsIsToldToTheDesktopOnce) {
    // The session's end leaves no time for a box: the desktop hears why, once.
    WriteLastMonth();
    sim::At(5000, [this] { limit_.Set(); });
    sim::At(10001, [] { sim::Deliver(sim::FindDialog("#1"), WM_ENDSESSION, TRUE, 0); });
    ::testing::internal::CaptureStderr();
    Run();
    ::testing::internal::GetCapturedStderr();
    limit_.Lift();
    EXPECT_EQ(sim::ExitStatus(), 1);
    EXPECT_TRUE(Boxes().empty());
    // Beside the note that the call stays up with the program that holds it.
    const std::vector<sim::Record> told = Told(Unsaved(std::strerror(EFBIG)));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].time, 10001);
}

// With its byte order mark, and without one, which the profile functions tell by the NUL
// bytes at every other offset.
class Utf16File : public UnwritableTest, public testing::WithParamInterface<bool> {};

TEST_P(Utf16File, IsRefusedOnceAndNeverKeptLocked) {
    // Before, the refused start kept its write lock: every later read of the file waited
    // the whole lock limit for it (the window came after 5 s), and the refusal was said
    // at the start and again at the close. A file without the mark was not refused at
    // all: the close added ASCII [Month] and [Total] after its last "\n\0".
    const std::string text = Utf16(GetParam() ? "\xFF\xFE" : "", "[Month]\r\nLast=1\r\n");
    WriteSession(text);
    bool freeAtStart = false;
    sim::At(100, [&] {
        int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        freeAtStart = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) ::close(fd);
    });
    CloseAt(200);
    ::testing::internal::CaptureStderr();
    Run();
    EXPECT_EQ(sim::ExitStatus(), 1);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(freeAtStart);
    EXPECT_EQ(ReadSession(), text);
    const std::string reason = "it is UTF-16 text, which this program cannot write";
    auto boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, Unsaved(reason));
    EXPECT_EQ(boxes[0].time, 200);   // at once: no wait for a lock
    // The refusal at the start, and the close's word on the statistics.
    size_t refusal = said.find(path_ + " is UTF-16 text");
    EXPECT_NE(refusal, std::string::npos) << said;
    EXPECT_EQ(said.find(path_ + " is UTF-16 text", refusal + 1), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

INSTANTIATE_TEST_SUITE_P(Marks, Utf16File, testing::Bool(),
                         BoolCaseNames("with its mark", "without a mark"));

}   // namespace
