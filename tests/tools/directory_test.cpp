// The dialing directory's parts without its window: what a row shows of a session file
// (read as the dialer reads it), how the table sorts and filters, what a run of the
// dialer leaves as its outcome and reason, and the state kept between runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>

#include <string>
#include <string_view>

#include "tools/directory/dialer_run.h"
#include "tools/directory/directory_state.h"
#include "tools/directory/session_copy.h"
#include "tools/directory/session_list_model.h"
#include "tools/directory/session_summary.h"

namespace {

QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

struct SummaryCase {
    const char* name;
    const char* text;
    const char* host;
    const char* phone;
    const char* port;
    int16_t monthCalls;
    CallTime monthTime;
    int16_t totalCalls;
    CallTime totalTime;
};

// What the status window would show of each file.
const SummaryCase SUMMARY_CASES[] = {
    {"an empty file takes every default", "", "", "", "COM1:", 0, {}, 0, {}},
    {"a full record",
     "[Host]\nName=BBS\nPhone=555-1234\n[Comm]\nPort=COM2\n[Month]\nCalls=3\n"
     "Hours=1\nMinutes=2\nSeconds=3\n[Total]\nCalls=12\nHours=123\nMinutes=4\nSeconds=5\n",
     "BBS",
     "555-1234",
     "COM2",
     3,
     {1, 2, 3},
     12,
     {123, 4, 5}},
    {"names without regard to case, blanks and quotes off, CR LF ends",
     "[host]\r\n  NAME = \"  Quoted  \"\r\n[HOST]\r\nPhone=second section is never read\r\n",
     "  Quoted  ",
     "",
     "COM1:",
     0,
     {},
     0,
     {}},
    {"texts cut to the dialer's buffers",
     "[Comm]\nPort=COM10:\n[Host]\nName=",
     "",
     "",
     "COM10",
     0,
     {},
     0,
     {}},
    {"numbers wrap in 16 bits and keep their sign",
     "[Total]\nCalls=70000\nHours=-4\n"
     "Minutes=12abc\nSeconds=x\n",
     "",
     "",
     "COM1:",
     0,
     {},
     4464,
     {-4, 12, 0}},
    {"a name in Latin-1 shows a character for each byte, one in UTF-8 as UTF-8",
     "[Host]\nName=Caf\xe9 \xe0 Nice\nPhone=555 \xe2\x98\x8e\n",
     "Caf\xc3\xa9 \xc3\xa0 Nice",
     "555 \xe2\x98\x8e",
     "COM1:",
     0,
     {},
     0,
     {}},
    {"the first of a key given twice counts",
     "[Month]\nCalls=1\nCalls=2\n",
     "",
     "",
     "COM1:",
     1,
     {},
     0,
     {}},
};

}   // namespace

TEST(DirectorySummary, ReadsEachFileAsTheDialerDoes) {
    QTemporaryDir dir;
    for (const SummaryCase& c : SUMMARY_CASES) {
        SCOPED_TRACE(c.name);
        const SessionSummary s = ReadSessionSummary(Write(dir, "s.ini", c.text));
        EXPECT_TRUE(s.readable);
        EXPECT_EQ(s.name, QString::fromUtf8(c.host));
        EXPECT_EQ(s.phone, QString::fromUtf8(c.phone));
        EXPECT_EQ(s.port, QString::fromUtf8(c.port));
        EXPECT_EQ(s.monthCalls, c.monthCalls);
        EXPECT_EQ(s.monthTime, c.monthTime);
        EXPECT_EQ(s.totalCalls, c.totalCalls);
        EXPECT_EQ(s.totalTime, c.totalTime);
    }
}

TEST(DirectorySummary, LongNameIsCutTo79AndTimesShowAsTheStatusWindowShowsThem) {
    QTemporaryDir dir;
    const SessionSummary s = ReadSessionSummary(
        Write(dir, "s.ini", "[Host]\nName=" + QByteArray(100, 'x') + "\n[Month]\nHours=123\n"));
    EXPECT_EQ(s.name, QString(79, QLatin1Char('x')));
    EXPECT_EQ(s.monthTime.Text(), QStringLiteral("123:00:00"));
    EXPECT_EQ((CallTime{1, 2, 3}).Text(), QStringLiteral("01:02:03"));
    EXPECT_EQ((CallTime{0, 0, -5}).Text(), QStringLiteral("00:00:-5"));
}

TEST(DirectorySummary, MissingOrUnreadableFileSaysWhy) {
    QTemporaryDir dir;
    SessionSummary gone = ReadSessionSummary(dir.filePath(QStringLiteral("none.ini")));
    EXPECT_FALSE(gone.readable);
    EXPECT_EQ(gone.problem, QStringLiteral("The file is gone."));
    SessionSummary folder = ReadSessionSummary(dir.path());
    EXPECT_FALSE(folder.readable);
    EXPECT_TRUE(folder.problem.startsWith(QStringLiteral("The file cannot be read")))
        << folder.problem.toStdString();
}

TEST(DirectoryModel, SortsNumbersAndTimesAsNumbersAndFiltersEveryColumn) {
    SessionListModel model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(SessionListModel::SortRole);
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    model.Add({"/s/a.ini", "/s/b.ini", "/s/c.ini"});
    EXPECT_EQ(model.Unread(), 3);
    QSignalSpy allRead(&model, &SessionListModel::AllRead);
    auto summary = [](const char* name, int16_t calls, CallTime total) {
        SessionSummary s;
        s.readable = true;
        s.name = QString::fromUtf8(name);
        s.port = QStringLiteral("COM1");
        s.totalCalls = calls;
        s.totalTime = total;
        return s;
    };
    model.SetSummary("/s/a.ini", summary("alpha", 9, {100, 0, 0}));
    model.SetSummary("/s/b.ini", summary("Bravo", 10, {20, 0, 0}));
    model.SetSummary("/s/c.ini", summary("charlie", -1, {9, 59, 59}));
    EXPECT_EQ(allRead.count(), 1);

    auto column = [&](int c) {
        QStringList texts;
        for (int r = 0; r < proxy.rowCount(); ++r) texts << proxy.index(r, c).data().toString();
        return texts.join(QLatin1Char(' '));
    };
    proxy.sort(SessionListModel::HOST, Qt::AscendingOrder);
    EXPECT_EQ(column(SessionListModel::HOST), "alpha Bravo charlie");
    // Names and ports with numbers in them go by the numbers, as a file manager lists them.
    SessionSummary numbered[] = {summary("Host 10", 0, {}), summary("host 9", 0, {}),
                                 summary("Host 009b", 0, {})};
    numbered[0].port = QStringLiteral("COM10");
    numbered[1].port = QStringLiteral("COM2");
    numbered[2].port = QStringLiteral("COM1");
    model.SetSummary("/s/a.ini", numbered[0]);
    model.SetSummary("/s/b.ini", numbered[1]);
    model.SetSummary("/s/c.ini", numbered[2]);
    EXPECT_EQ(column(SessionListModel::HOST), "host 9 Host 009b Host 10");
    proxy.sort(SessionListModel::PORT, Qt::AscendingOrder);
    EXPECT_EQ(column(SessionListModel::PORT), "COM1 COM2 COM10");
    model.SetSummary("/s/a.ini", summary("alpha", 9, {100, 0, 0}));
    model.SetSummary("/s/b.ini", summary("Bravo", 10, {20, 0, 0}));
    model.SetSummary("/s/c.ini", summary("charlie", -1, {9, 59, 59}));
    // "100:00:00" sorts after "20:00:00", and 10 calls after 9.
    proxy.sort(SessionListModel::TOTAL_TIME, Qt::AscendingOrder);
    EXPECT_EQ(column(SessionListModel::TOTAL_TIME), "09:59:59 20:00:00 100:00:00");
    proxy.sort(SessionListModel::TOTAL_CALLS, Qt::DescendingOrder);
    EXPECT_EQ(column(SessionListModel::TOTAL_CALLS), "10 9 -1");

    RunOutcome failed;
    failed.state = RunOutcome::State::Failed;
    failed.exitStatus = 1;
    failed.reason = QStringLiteral("gave up after 11 dials: BUSY");
    model.SetOutcome("/s/b.ini", failed);
    proxy.setFilterFixedString(QStringLiteral("busy"));
    EXPECT_EQ(column(SessionListModel::HOST), "Bravo");
    EXPECT_EQ(column(SessionListModel::LAST_RUN), "Failed: gave up after 11 dials: BUSY");
    proxy.setFilterFixedString(QString());

    // An unread row shows its file's name; a row whose file went says so.
    model.Add({"/s/new one.ini"});
    EXPECT_EQ(model.index(model.RowOf("/s/new one.ini"), SessionListModel::HOST).data().toString(),
              "new one");
    SessionSummary gone;
    gone.problem = QStringLiteral("The file is gone.");
    model.SetSummary("/s/new one.ini", gone);
    EXPECT_EQ(model.index(model.RowOf("/s/new one.ini"), SessionListModel::LAST_RUN).data(),
              "The file is gone.");
    model.Keep({"/s/a.ini", "/s/new one.ini"});
    EXPECT_EQ(model.Paths(), QStringList({"/s/a.ini", "/s/new one.ini"}));
    EXPECT_EQ(model.RowOf("/s/new one.ini"), 1);
}

namespace {

RunOutcome Outcome(RunOutcome::State state, int status, const char* reason) {
    RunOutcome outcome;
    outcome.state = state;
    outcome.exitStatus = status;
    outcome.reason = QString::fromUtf8(reason);
    return outcome;
}

struct OutcomeCase {
    const char* what;
    RunOutcome::State state;
    int status;
    const char* reason;
    const char* text;     // the row's
    const char* detail;   // its tooltip's
};

const OutcomeCase OUTCOME_CASES[] = {
    {"a failure with the dialer's reason", RunOutcome::State::Failed, 1,
     "gave up after 11 dials: NO CARRIER", "Failed: gave up after 11 dials: NO CARRIER",
     "Failed (status 1): gave up after 11 dials: NO CARRIER"},
    {"a failure without a reason", RunOutcome::State::Failed, 2, "", "Failed", "Failed (status 2)"},
    {"a Quit", RunOutcome::State::Ended, 0, "", "Ended", "Ended"},
    {"a signal", RunOutcome::State::Crashed, 9, "", "Ended by signal 9", "Ended by signal 9"},
    {"a dialer not found", RunOutcome::State::NotStarted, 0, "no dialer", "Not started: no dialer",
     "Not started: no dialer"},
};

}   // namespace

TEST(DirectoryOutcome, TheRowSaysWhatHappenedInWordsAndTheTooltipHasTheStatus) {
    SessionListModel model;
    model.Add({"/s/a.ini"});
    const QModelIndex cell = model.index(0, SessionListModel::LAST_RUN);
    for (const OutcomeCase& c : OUTCOME_CASES) {
        SCOPED_TRACE(c.what);
        const RunOutcome outcome = Outcome(c.state, c.status, c.reason);
        EXPECT_EQ(outcome.Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(outcome.Detail(), QString::fromUtf8(c.detail));
        model.SetOutcome("/s/a.ini", outcome);
        EXPECT_EQ(cell.data().toString(), QString::fromUtf8(c.text));
        if (*c.reason || std::string_view(c.text) != c.detail) {
            EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QString::fromUtf8(c.detail));
        }
    }
    // A reason that looks like markup is shown as the text it is, not drawn.
    model.SetOutcome("/s/a.ini",
                     Outcome(RunOutcome::State::Failed, 1, "<img src=\"/etc/x\">NO CARRIER"));
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img"))) << tip.toStdString();
}

TEST(DirectoryModel, RowsOfOneHostShowWhichFileIsWhich) {
    SessionListModel model;
    auto named = [](const char* name) {
        SessionSummary s;
        s.readable = true;
        s.name = QString::fromUtf8(name);
        return s;
    };
    auto host = [&](const char* path) {
        return model.index(model.RowOf(QString::fromUtf8(path)), SessionListModel::HOST)
            .data()
            .toString();
    };
    model.Add({"/s/bbs.ini", "/s/work.ini"});
    model.SetSummary("/s/bbs.ini", named("Retro BBS"));
    model.SetSummary("/s/work.ini", named("Work"));
    EXPECT_EQ(host("/s/bbs.ini"), "Retro BBS");

    // A duplicate: the first row is told of its change too, so that the view shows it.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.Add({"/s/bbs copy.ini"});
    model.SetSummary("/s/bbs copy.ini", named("Retro BBS"));
    EXPECT_EQ(host("/s/bbs.ini"), "Retro BBS (bbs.ini)");
    EXPECT_EQ(host("/s/bbs copy.ini"), "Retro BBS (bbs copy.ini)");
    EXPECT_EQ(host("/s/work.ini"), "Work");
    bool firstRowTold = false;
    for (const QList<QVariant>& signal : changed)
        firstRowTold |= signal.at(0).toModelIndex().row() == model.RowOf("/s/bbs.ini");
    EXPECT_TRUE(firstRowTold);

    // A file of the same name in another folder shows its whole path.
    model.Add({"/t/bbs.ini"});
    model.SetSummary("/t/bbs.ini", named("Retro BBS"));
    EXPECT_EQ(host("/t/bbs.ini"), "Retro BBS (/t/bbs.ini)");
    EXPECT_EQ(host("/s/bbs.ini"), "Retro BBS (/s/bbs.ini)");
    EXPECT_EQ(host("/s/bbs copy.ini"), "Retro BBS (bbs copy.ini)");

    // The rows of one host sort by their files; a filter finds a row by its file's name.
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(SessionListModel::SortRole);
    proxy.sort(SessionListModel::HOST, Qt::AscendingOrder);
    QStringList order;
    for (int r = 0; r < proxy.rowCount(); ++r)
        order << proxy.index(r, 0).data(SessionListModel::PathRole).toString();
    EXPECT_EQ(order.join(' ').toStdString(), "/s/bbs.ini /t/bbs.ini /s/bbs copy.ini /s/work.ini");
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterFixedString(QStringLiteral("copy"));
    EXPECT_EQ(proxy.rowCount(), 1);
    proxy.setFilterFixedString(QString());

    // Renamed or gone, the others go back to the host's name alone.
    model.SetSummary("/t/bbs.ini", named("Other BBS"));
    EXPECT_EQ(host("/t/bbs.ini"), "Other BBS");
    EXPECT_EQ(host("/s/bbs.ini"), "Retro BBS (bbs.ini)");
    model.Remove("/s/bbs copy.ini");
    EXPECT_EQ(host("/s/bbs.ini"), "Retro BBS");
}

TEST(DirectoryModel, LastCallIsTheLastRunsStartAndSortsByTime) {
    SessionListModel model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(SessionListModel::SortRole);
    model.Add({"/s/never.ini", "/s/old.ini", "/s/new.ini", "/s/kept.ini"});
    auto at = [](const char* iso) { return QDateTime::fromString(iso, Qt::ISODate); };
    RunOutcome old = Outcome(RunOutcome::State::Ended, 0, "");
    old.started = at("2026-12-31T23:50:00");
    old.ended = at("2027-01-01T00:10:00");
    RunOutcome fresh = Outcome(RunOutcome::State::Running, 0, "");
    fresh.started = at("2027-01-03T20:05:00");
    // Kept before the start of a run was kept: its end stands for it.
    RunOutcome kept = Outcome(RunOutcome::State::Failed, 1, "");
    kept.ended = at("2027-01-02T08:00:00");
    model.SetOutcome("/s/old.ini", old);
    model.SetOutcome("/s/new.ini", fresh);
    model.SetOutcome("/s/kept.ini", kept);
    const int column = SessionListModel::LAST_CALL;
    EXPECT_EQ(model.headerData(column, Qt::Horizontal, Qt::DisplayRole), "Last call");
    EXPECT_EQ(model.index(model.RowOf("/s/old.ini"), column).data().toString(),
              QLocale().toString(old.started, QLocale::ShortFormat));
    EXPECT_EQ(model.index(model.RowOf("/s/never.ini"), column).data().toString(), "");
    proxy.sort(column, Qt::DescendingOrder);
    QStringList order;
    for (int r = 0; r < proxy.rowCount(); ++r)
        order << proxy.index(r, 0).data(SessionListModel::PathRole).toString();
    EXPECT_EQ(order.join(' ').toStdString(), "/s/new.ini /s/kept.ini /s/old.ini /s/never.ini");
}

namespace {

// A stand-in dialer on PATH: a shell script that writes what it is given to standard
// error and ends as it is told.
class FakeDialer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        path_ = qgetenv("PATH");
        // Nothing else: a dialer installed on this machine (a package test's) must not be
        // found.
        qputenv("PATH", QFile::encodeName(dir_.path()));
    }
    void TearDown() override { qputenv("PATH", path_); }

    void Script(const QByteArray& body) {
        const QString path = Write(dir_, QStringLiteral("velmora-dialer"), "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    RunOutcome Run(const QString& session) {
        DialerRun run(session);
        QSignalSpy finished(&run, &DialerRun::Finished);
        run.Start();
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(10000));
        }
        if (finished.isEmpty()) return {};
        return finished.at(0).at(1).value<RunOutcome>();
    }

    QTemporaryDir dir_;
    QByteArray path_;
};

}   // namespace

TEST_F(FakeDialer, LastReasonAndStatusOfTheRun) {
    struct Case {
        const char* name;
        const char* script;
        RunOutcome::State state;
        int status;
        const char* reason;
    };
    const Case CASES[] = {
        {"the last of the dialer's lines, others passed on",
         "echo 'velmora-dialer: no answer from the modem on COM1' >&2\n"
         "echo 'qt.qpa.xcb: some warning' >&2\n"
         "printf 'velmora-dialer: gave up after 11 ' >&2; /bin/sleep 0.1\n"
         "printf 'dials: BUSY\\n' >&2\nexit 1\n",
         RunOutcome::State::Failed, 1, "gave up after 11 dials: BUSY"},
        {"a last line without its line end", "printf 'velmora-dialer: cut short' >&2\nexit 1\n",
         RunOutcome::State::Failed, 1, "cut short"},
        {"a quiet Quit", "exit 0\n", RunOutcome::State::Ended, 0, ""},
        {"a line past the longest is cut, and the next one counts",
         "i=0; while [ $i -lt 700 ]; do printf 'velmora-dialer: xxxxxxxxxx' >&2; i=$((i+1)); "
         "done; printf '\\nvelmora-dialer: short\\n' >&2\nexit 1\n",
         RunOutcome::State::Failed, 1, "short"},
        {"killed", "kill -9 $$\n", RunOutcome::State::Crashed, 9, ""},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        Script(c.script);
        const RunOutcome outcome = Run(dir_.filePath(QStringLiteral("s.ini")));
        EXPECT_EQ(outcome.state, c.state);
        if (c.state != RunOutcome::State::Crashed) {
            EXPECT_EQ(outcome.exitStatus, c.status);
        }
        EXPECT_EQ(outcome.reason, QString::fromUtf8(c.reason));
        EXPECT_TRUE(outcome.ended.isValid());
    }
}

TEST_F(FakeDialer, TheDialerGetsTheFileAsOneAbsolutePathAndStartsInTheHomeFolder) {
    // A file named as an option of the dialer's is still a file to it: a whole path.
    QTemporaryDir sessions, home;
    const QString session = Write(sessions, QStringLiteral("--help"), "");
    Script("printf 'velmora-dialer: %s|%s|%s\\n' \"$#\" \"$1\" \"$(pwd)\" >&2\n");
    QDir::setCurrent(sessions.path());
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const RunOutcome outcome = Run(QStringLiteral("--help"));
    qputenv("HOME", savedHome);
    EXPECT_EQ(outcome.reason, QStringLiteral("1|%1|%2").arg(session, home.path()));
}

TEST_F(FakeDialer, NoDialerIsSaid) {
    const RunOutcome outcome = Run(QStringLiteral("/nowhere/s.ini"));
    EXPECT_EQ(outcome.state, RunOutcome::State::NotStarted);
    EXPECT_EQ(outcome.Text(),
              "Not started: velmora-dialer is neither beside velmora-directory nor on PATH");
}

TEST(DirectoryStateFile, AddedFilesAndOutcomesComeBackAndARunningOneDoesNot) {
    QTemporaryDir home;
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    directory::DirectoryState state;
    state.added = {"/a/one.ini", "/b/two.ini"};
    state.lastSeen = "/b/two.ini";
    RunOutcome failed;
    failed.state = RunOutcome::State::Failed;
    failed.exitStatus = 1;
    failed.reason = QStringLiteral("gave up after 2 dials: BUSY");
    failed.started = QDateTime::fromString(QStringLiteral("2026-12-24T09:58:30"), Qt::ISODate);
    failed.ended = QDateTime::fromString(QStringLiteral("2026-12-24T10:00:00"), Qt::ISODate);
    RunOutcome running;
    running.state = RunOutcome::State::Running;
    state.outcomes.insert("/a/one.ini", failed);
    state.outcomes.insert("/b/two.ini", running);
    QString why;
    ASSERT_TRUE(state.Save(&why)) << why.toStdString();
    // The state folder is made private, as the dialer makes it.
    EXPECT_EQ(QFile::permissions(directory::StateFolder()) & 0x0077, 0);

    directory::DirectoryState read;
    read.Load();
    EXPECT_EQ(read.added, state.added);
    EXPECT_EQ(read.lastSeen, state.lastSeen);
    EXPECT_EQ(read.outcomes.value("/a/one.ini"), failed);
    EXPECT_FALSE(read.outcomes.contains("/b/two.ini"));

    // A state file that is no JSON is an empty state, and is replaced at the next save.
    QFile broken(directory::StateFolder() + QStringLiteral("/directory.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{ not json");
    broken.close();
    read.Load();
    EXPECT_TRUE(read.added.isEmpty());
    EXPECT_TRUE(read.Save());
    qunsetenv("XDG_STATE_HOME");
}

TEST(DirectoryCopy, DuplicateKeepsEveryByteButTheStatisticsWhichStartAgain) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    const QByteArray original =
        "; my BBS\r\n[Host]\r\nName=BBS\r\n[Month]\r\nLast=3\r\nCalls=4\r\nMinutes=5\r\n"
        "[Total]\r\nCalls=70\r\nHours=12\r\n[Window]\r\nXPosition=9\r\n";
    QTemporaryDir elsewhere;
    const QString path = Write(elsewhere, QStringLiteral("bbs.ini"), original);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

    QString why;
    const QString copy = directory::DuplicateSession(path, &why);
    EXPECT_EQ(copy, directory::SessionsFolder() + QStringLiteral("/bbs copy.ini"))
        << why.toStdString();
    QFile made(copy);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_EQ(made.readAll().toStdString(),
              "; my BBS\r\n[Host]\r\nName=BBS\r\n[Month]\r\nLast=3\r\nCalls=0\r\nMinutes=0\r\n"
              "[Total]\r\nCalls=0\r\nHours=0\r\n[Window]\r\nXPosition=9\r\n");
    // Private to the user, although others could read the original.
    EXPECT_EQ(QFile::permissions(copy) & 0x00FF, 0);
    // The original is as it was; a second copy takes the next name.
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);
    EXPECT_EQ(directory::DuplicateSession(path, &why),
              directory::SessionsFolder() + QStringLiteral("/bbs copy 2.ini"));
    EXPECT_TRUE(directory::DuplicateSession(elsewhere.filePath("none.ini"), &why).isEmpty());
    EXPECT_EQ(why, QStringLiteral("%1 cannot be read").arg(elsewhere.filePath("none.ini")));
    qunsetenv("XDG_DATA_HOME");
}
