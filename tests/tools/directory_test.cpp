// The dialing directory's parts without its window: what a row shows of a session file
// (read as the dialer reads it), how the table sorts and filters, what a run of the
// dialer leaves as its outcome and reason, and the state kept between runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/common/call_mark.h"
#include "tests/common/case_name.h"
#include "tests/common/forked_child.h"
#include "tests/common/xdg_home.h"
#include "tools/check/check.h"
#include "tools/common/session_file.h"
#include "tools/directory/dial_queue.h"
#include "tools/directory/dialer_run.h"
#include "tools/directory/directory_state.h"
#include "tools/directory/directory_window.h"
#include "tools/directory/history_csv.h"
#include "tools/directory/history_keeper.h"
#include "tools/directory/history_model.h"
#include "tools/directory/run_history.h"
#include "tools/directory/session_copy.h"
#include "tools/directory/session_list_model.h"
#include "tools/directory/session_port.h"
#include "tools/directory/session_summary.h"
#include "tools/editor/session_text.h"

namespace {

// The file is closed when the local QFile goes out of scope, so the text is on disk by the time a
// caller hands the path on. WriteOnly truncates: a second call with the same name replaces the
// first text, which lets a loop over cases reuse one name. The checks are EXPECT, since gtest's
// ASSERT needs a function that returns nothing. The path is good as long as dir lives.
QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

// One session file's text and every value its summary must hold. The text may carry Latin-1 bytes,
// while the expected host and phone are written in UTF-8, so the two can differ byte for byte and
// still name the same characters. An empty CallTime stands for 0:0:0.
struct SummaryCase {
    const char* name;
    const char* text;
    const char* host;
    const char* phone;
    // Holds at most five characters: "COM10:" in the file comes back as "COM10", while the default
    // "COM1:" just fits with its colon.
    const char* port;
    int16_t monthCalls;
    CallTime monthTime;
    // Sixteen bits, signed, as in the summary: a file's 70000 is read as 70000 - 65536 = 4464.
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

// Every case goes through the same s.ini, rewritten each time, so a value left over from the case
// before would show as a mismatch.
TEST(DirectorySummary, ReadsEachFileAsTheDialerDoes) {
    QTemporaryDir dir;
    for (const SummaryCase& c : SUMMARY_CASES) {
        SCOPED_TRACE(c.name);
        const SessionSummary s = ReadSessionSummary(Write(dir, "s.ini", c.text));
        // An empty file is readable as well: a missing section or key gives a default, not a
        // problem.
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

// Two limits that work in opposite ways: a text is cut, 100 characters to 79, while a time's field
// is filled up to two digits but never cut, so 123 hours keep all three.
TEST(DirectorySummary, LongNameIsCutTo79AndTimesShowAsTheStatusWindowShowsThem) {
    QTemporaryDir dir;
    const SessionSummary s = ReadSessionSummary(
        Write(dir, "s.ini", "[Host]\nName=" + QByteArray(100, 'x') + "\n[Month]\nHours=123\n"));
    EXPECT_EQ(s.name, QString(79, QLatin1Char('x')));
    EXPECT_EQ(s.monthTime.Text(), QStringLiteral("123:00:00"));
    EXPECT_EQ((CallTime{1, 2, 3}).Text(), QStringLiteral("01:02:03"));
    // The sign takes one of the two places, so -5 needs no zero before it.
    EXPECT_EQ((CallTime{0, 0, -5}).Text(), QStringLiteral("00:00:-5"));
}

// A path with nothing behind it and a path that exists but cannot be read as a file give different
// words. The folder itself serves for the second, which works whatever rights the test runs with.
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

// Takes one model through its life behind a proxy: rows added, read, sorted, filtered and dropped.
// The steps build on each other, since the proxy keeps its sort column and the model its summaries
// from one check to the next.
TEST(DirectoryModel, SortsNumbersAndTimesAsNumbersAndFiltersEveryColumn) {
    SessionListModel model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(SessionListModel::SortRole);
    // In Qt a key column of -1 makes the filter look at every column, so a search for a reason
    // finds its row as well as a search for a host.
    proxy.setFilterKeyColumn(-1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    model.Add({"/s/a.ini", "/s/b.ini", "/s/c.ini"});
    EXPECT_EQ(model.Unread(), 3);
    // The spy is set before the first summary goes in. AllRead must come once, with the last of
    // the three, and not once for each row.
    QSignalSpy allRead(&model, &SessionListModel::AllRead);
    auto summary = [](const char* name, int16_t calls, CallTime total) {
        // The rows differ by name, calls and total time; the port is the same for all until the
        // numbered rows below set their own.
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
    // A negative count and a time of one digit less than the others: both would land elsewhere if
    // the cells were compared as text.
    model.SetSummary("/s/c.ini", summary("charlie", -1, {9, 59, 59}));
    EXPECT_EQ(allRead.count(), 1);

    // Reads a column through the proxy, from top to bottom, so one string shows both the order of
    // the rows and which of them pass the filter.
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
    // By characters COM10 would come between COM1 and COM2; by number it comes last.
    numbered[0].port = QStringLiteral("COM10");
    numbered[1].port = QStringLiteral("COM2");
    numbered[2].port = QStringLiteral("COM1");
    // No new call of sort() follows: the proxy sorts again by itself when the model reports
    // changed data, so this also checks that SetSummary reports it.
    model.SetSummary("/s/a.ini", numbered[0]);
    model.SetSummary("/s/b.ini", numbered[1]);
    model.SetSummary("/s/c.ini", numbered[2]);
    // 9 and 009 are the same number, so "host 9" and "Host 009b" are told apart by the b that
    // follows, and both come before 10. The capital H plays no part.
    EXPECT_EQ(column(SessionListModel::HOST), "host 9 Host 009b Host 10");
    proxy.sort(SessionListModel::PORT, Qt::AscendingOrder);
    EXPECT_EQ(column(SessionListModel::PORT), "COM1 COM2 COM10");
    // Puts the first summaries back, so that the checks on times and calls below have different
    // values to sort.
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
    // The word stands in the reason of the last run, not in the host, and in capitals there: the
    // row is found through another column and without regard to case.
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
    // Keep drops the rows that are not in its list, here b and c. The rows that stay close up, so
    // "new one" moves from row 3 to row 1 and a row number held from before would be wrong.
    model.Keep({"/s/a.ini", "/s/new one.ini"});
    EXPECT_EQ(model.Paths(), QStringList({"/s/a.ini", "/s/new one.ini"}));
    EXPECT_EQ(model.RowOf("/s/new one.ini"), 1);
}

// Ties a real DialQueue to the model with no window between. Tags are made both through the cell's
// box and on the queue itself, and both must reach the cells through dataChanged.
TEST(DirectoryModel, TheQueueColumnShowsEachPlaceTagsByItsBoxAndTellsOnlyTheRowsThatChange) {
    SessionListModel model;
    // Every file is dialled on COM1 and no port is held, so Start goes straight to dialling
    // without waiting for another run.
    DialQueue queue([](const QString&) { return std::optional<QString>(QStringLiteral("COM1")); },
                    [](const QString&) { return false; });
    model.ShowQueue(&queue);
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(SessionListModel::SortRole);
    model.Add({"/s/a.ini", "/s/b.ini", "/s/c.ini", "/s/d.ini"});
    // Looks the row up by its path in the source model at each call, so the proxy's sorting does
    // not change what it returns.
    auto cell = [&](const char* path, int role = Qt::DisplayRole) {
        return model.index(model.RowOf(QString::fromUtf8(path)), SessionListModel::QUEUE)
            .data(role);
    };
    EXPECT_TRUE(model.flags(model.index(0, SessionListModel::QUEUE)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(model.index(0, SessionListModel::HOST)) & Qt::ItemIsUserCheckable);

    // Set after the rows are in, so that the count starts with the tags.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Ticking the box is a tag: c is ticked first and gets place 1, although it is the third row.
    EXPECT_TRUE(model.setData(model.index(model.RowOf("/s/c.ini"), SessionListModel::QUEUE),
                              Qt::Checked, Qt::CheckStateRole));
    queue.Tag(QStringLiteral("/s/a.ini"));
    // Each tag told its one row, not the column.
    ASSERT_EQ(changed.size(), 2);
    for (const auto& signal : changed) {
        // dataChanged carries the top left and bottom right cells of the changed area; when the
        // two are equal, a single cell was told.
        const auto top = signal.at(0).value<QModelIndex>(),
                   bottom = signal.at(1).value<QModelIndex>();
        EXPECT_EQ(top, bottom);
        EXPECT_EQ(top.column(), SessionListModel::QUEUE);
    }
    EXPECT_EQ(cell("/s/c.ini"), "1");
    EXPECT_EQ(cell("/s/a.ini"), "2");
    EXPECT_EQ(cell("/s/b.ini"), "");
    EXPECT_EQ(cell("/s/c.ini", Qt::CheckStateRole), Qt::Checked);
    EXPECT_EQ(cell("/s/b.ini", Qt::CheckStateRole), Qt::Unchecked);

    // Sorted by the queue: its order, the untagged after it.
    proxy.sort(SessionListModel::QUEUE, Qt::AscendingOrder);
    EXPECT_EQ(proxy.index(0, 0).data(SessionListModel::PathRole), "/s/c.ini");
    EXPECT_EQ(proxy.index(1, 0).data(SessionListModel::PathRole), "/s/a.ini");

    queue.Start();
    // The place and the state share the cell: the entry being dialled keeps its number and has the
    // word after it.
    EXPECT_EQ(cell("/s/c.ini"), "1, dialling");
    // The box of the first untags it: the second is the first now.
    changed.clear();
    model.setData(model.index(model.RowOf("/s/c.ini"), SessionListModel::QUEUE), Qt::Unchecked,
                  Qt::CheckStateRole);
    EXPECT_EQ(cell("/s/c.ini"), "");
    EXPECT_EQ(cell("/s/a.ini"), "1");
    // Two rows changed and no more: c lost its place and a moved up from 2 to 1. The untagged b
    // and d were not told.
    EXPECT_EQ(changed.size(), 2);
}

// Ports are compared by the key FindSessionPort gives, not by the name in the session file,
// because two names can lead to one device and two dialers must not share it.
TEST(DirectorySessionPort, EveryNameOfOneDeviceIsOnePortAndOthersAreNot) {
    // COM1 stands for /dev/null here, as the simulator's link makes it stand for its line.
    QTemporaryDir config;
    // qgetenv gives a null array for a variable that is not set, which differs from one set to
    // nothing; the end of the test needs that difference to put the environment back.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    ASSERT_TRUE(QDir().mkpath(config.filePath(QStringLiteral("velmora/dosdevices"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"),
                            config.filePath(QStringLiteral("velmora/dosdevices/com1"))));
    // Asked for in capitals, while the link is named in small letters: the name's case must not
    // matter in finding it.
    const SessionPort com1 = FindSessionPort(QStringLiteral("COM1"));
    EXPECT_TRUE(com1.present);
    struct Case {
        const char* name;
        bool same;
    };
    // "com1:" differs from COM1 in case and colon, and "null" names the device itself instead of
    // the link to it. COM2 has no link here, and "../null" must not be followed out of the device
    // folder to the same device.
    const Case CASES[] = {
        {"com1:", true},        {"null", true},     {"COM2", false},
        {"ttyUSB-none", false}, {"../null", false}, {"", false},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindSessionPort(QString::fromUtf8(c.name)).key == com1.key, c.same);
    }
    // Two absent devices, or two names the rule refuses, are still two ports.
    EXPECT_NE(FindSessionPort(QStringLiteral("ttyUSB-none")).key,
              FindSessionPort(QStringLiteral("ttyUSB-other")).key);
    // Names that are refused still need keys of their own: with one key shared by them all,
    // sessions with unrelated bad ports would seem to wait for each other.
    EXPECT_NE(FindSessionPort(QStringLiteral("../a")).key,
              FindSessionPort(QStringLiteral("../b")).key);
    // Unset, not set to an empty value, if it was not there before, so that later tests in this
    // process find the environment as it was.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

namespace {

// Leaves started and ended unset; the tests that need times fill them in afterwards.
RunOutcome Outcome(RunOutcome::State state, int status, const char* reason) {
    RunOutcome outcome;
    outcome.state = state;
    outcome.exitStatus = status;
    outcome.reason = QString::fromUtf8(reason);
    return outcome;
}

// A tooltip's text as it is drawn: a tooltip is given as markup.
QString DrawnTip(const QModelIndex& index) {
    // Goes through QTextDocument, so markup is taken as markup and escaped characters come back as
    // themselves. The result can be compared with plain text.
    QTextDocument drawn;
    drawn.setHtml(index.data(Qt::ToolTipRole).toString());
    return drawn.toPlainText();
}

// One way for a run to end and its two texts: a short one for the row and a longer one for the
// tooltip, which adds the exit status to a failure.
struct OutcomeCase {
    const char* what;
    RunOutcome::State state;
    // An exit status for a failure, a signal's number for a crash; for the other states it is 0
    // and shows in neither text.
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
    // Stays valid through the loop, because SetOutcome changes the row's data and neither adds nor
    // removes rows.
    const QModelIndex cell = model.index(0, SessionListModel::LAST_RUN);
    for (const OutcomeCase& c : OUTCOME_CASES) {
        SCOPED_TRACE(c.what);
        const RunOutcome outcome = Outcome(c.state, c.status, c.reason);
        EXPECT_EQ(outcome.Text(), QString::fromUtf8(c.text));
        EXPECT_EQ(outcome.Detail(), QString::fromUtf8(c.detail));
        model.SetOutcome("/s/a.ini", outcome);
        EXPECT_EQ(cell.data().toString(), QString::fromUtf8(c.text));
        // The tooltip is checked where it has something to add: a reason, or a detail that differs
        // from the row's text, as "Failed" and "Failed (status 2)" do. A plain "Ended" has
        // neither, so its tooltip is left unchecked.
        if (*c.reason || std::string_view(c.text) != c.detail) {
            EXPECT_EQ(DrawnTip(cell), QString::fromUtf8(c.detail));
        }
    }
    // A reason that looks like markup is shown as the text it is, not drawn.
    model.SetOutcome("/s/a.ini",
                     Outcome(RunOutcome::State::Failed, 1, "<img src=\"/etc/x\">NO CARRIER"));
    // Looks at the raw markup and not at DrawnTip, since the question here is whether the angle
    // bracket was escaped before it reached the tooltip.
    const QString tip = cell.data(Qt::ToolTipRole).toString();
    EXPECT_FALSE(tip.contains(QStringLiteral("<img"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("&lt;img"))) << tip.toStdString();
}

// A host's name alone is shown while it is unique. Rows that share it add the file's name, and
// those that share the file's name too add the whole path. The form depends on the other rows, so
// a change to one row can change the text of another.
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
    // Walks all the signals since the duplicate was added and looks for one that starts at the
    // first file's row; which signal it is and how many there are do not matter.
    for (const QList<QVariant>& signal : changed)
        firstRowTold |= signal.at(0).toModelIndex().row() == model.RowOf("/s/bbs.ini");
    EXPECT_TRUE(firstRowTold);

    // A file of the same name in another folder shows its whole path.
    model.Add({"/t/bbs.ini"});
    model.SetSummary("/t/bbs.ini", named("Retro BBS"));
    EXPECT_EQ(host("/t/bbs.ini"), "Retro BBS (/t/bbs.ini)");
    EXPECT_EQ(host("/s/bbs.ini"), "Retro BBS (/s/bbs.ini)");
    // Only the two files called bbs.ini need their paths. The copy shares the host but not the
    // file's name, so the short form is enough for it.
    EXPECT_EQ(host("/s/bbs copy.ini"), "Retro BBS (bbs copy.ini)");

    // The rows of one host sort by their files; a filter finds a row by its file's name.
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(SessionListModel::SortRole);
    proxy.sort(SessionListModel::HOST, Qt::AscendingOrder);
    QStringList order;
    for (int r = 0; r < proxy.rowCount(); ++r)
        order << proxy.index(r, 0).data(SessionListModel::PathRole).toString();
    // Both bbs.ini files come before "bbs copy.ini", although a blank has a lower character code
    // than a dot: the order is not one of plain character codes.
    EXPECT_EQ(order.join(' ').toStdString(), "/s/bbs.ini /t/bbs.ini /s/bbs copy.ini /s/work.ini");
    proxy.setFilterKeyColumn(-1);
    // No host contains the word: the row is found by the file's name that its cell shows beside
    // the host.
    proxy.setFilterFixedString(QStringLiteral("copy"));
    EXPECT_EQ(proxy.rowCount(), 1);
    proxy.setFilterFixedString(QString());

    // Renamed or gone, the others go back to the host's name alone.
    model.SetSummary("/t/bbs.ini", named("Other BBS"));
    EXPECT_EQ(host("/t/bbs.ini"), "Other BBS");
    EXPECT_EQ(host("/s/bbs.ini"), "Retro BBS (bbs.ini)");
    // With its last namesake removed, the first row must lose its addition again, without a new
    // summary of its own.
    model.Remove("/s/bbs copy.ini");
    EXPECT_EQ(host("/s/bbs.ini"), "Retro BBS");
}

// The column shows when the last run began. The four rows cover a run that is over, one still
// going on, one with an end but no start, and a file that was never dialled.
TEST(DirectoryModel, LastCallIsTheLastRunsStartAndSortsByTime) {
    SessionListModel model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    proxy.setSortRole(SessionListModel::SortRole);
    model.Add({"/s/never.ini", "/s/old.ini", "/s/new.ini", "/s/kept.ini"});
    auto at = [](const char* iso) { return QDateTime::fromString(iso, Qt::ISODate); };
    RunOutcome old = Outcome(RunOutcome::State::Ended, 0, "");
    // The run crosses midnight and the year's end, so showing its end instead of its start would
    // give another date.
    old.started = at("2026-12-31T23:50:00");
    old.ended = at("2027-01-01T00:10:00");
    // Still running, so it has no end time; its start alone must place it in the column.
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
    // Newest first: the 3rd of January, then the 2nd by its end, then the 31st of December, and
    // last the file without a call.
    EXPECT_EQ(order.join(' ').toStdString(), "/s/new.ini /s/kept.ini /s/old.ini /s/never.ini");
}

namespace {

// A stand-in dialer on PATH: a shell script that writes what it is given to standard
// error and ends as it is told.
class FakeDialer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // From here on PATH holds nothing but the test's folder. A script must therefore name each
        // outside program by its full path, as with /bin/sleep, or keep to what the shell has
        // built in, such as printf, echo, kill and trap.
        path_ = qgetenv("PATH");
        // Nothing else: a dialer installed on this machine (a package test's) must not be
        // found.
        qputenv("PATH", QFile::encodeName(dir_.path()));
    }
    void TearDown() override { qputenv("PATH", path_); }

    // Writes the script under the name DialerRun looks for on PATH and makes it executable. Write
    // has closed the file by then, which matters because Linux refuses to run a file that is still
    // open for writing. A second call replaces the script, so one test can go through many.
    void Script(const QByteArray& body) {
        const QString path = Write(dir_, QStringLiteral("velmora-dialer"), "#!/bin/sh\n" + body);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Runs the present script to its end and gives its outcome; the session file need not exist
    // for that.
    RunOutcome Run(const QString& session) {
        DialerRun run(session);
        QSignalSpy finished(&run, &DialerRun::Finished);
        run.Start();
        // The spy is in place before Start, since a run that cannot start may finish inside that
        // call. wait() counts only signals that come after it is called, so it must not be entered
        // when the signal is already there.
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(10000));
        }
        // After a timeout the test has already failed; an empty outcome keeps the line below from
        // reading a signal that never came.
        if (finished.isEmpty()) return {};
        return finished.at(0).at(1).value<RunOutcome>();
    }

    QTemporaryDir dir_;
    QByteArray path_;
};

}   // namespace

// The reason is the last complete thought the dialer wrote to standard error under its own name.
// Output arrives in pieces of any size and may stop without a line end, so the cases test how the
// lines are put together as well as which of them count.
TEST_F(FakeDialer, LastReasonAndStatusOfTheRun) {
    struct Case {
        const char* name;
        const char* script;
        RunOutcome::State state;
        int status;
        const char* reason;
    };
    // In the first case one line is written in two parts with a pause between, so that it is
    // likely to arrive in two reads. In the fourth, 700 pieces of 26 characters make a line of
    // 18,200 characters; it is cut, and the rest of it must not be taken for the start of the next
    // line.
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
        // For a crash only the state is compared here; the signal's number is checked in the test
        // that quits a dialer before it runs.
        if (c.state != RunOutcome::State::Crashed) {
            EXPECT_EQ(outcome.exitStatus, c.status);
        }
        EXPECT_EQ(outcome.reason, QString::fromUtf8(c.reason));
        // Whatever way the run ended, it has an end time, which the history and the last call's
        // column use.
        EXPECT_TRUE(outcome.ended.isValid());
    }
}

TEST_F(FakeDialer, TheDialerGetsTheFileAsOneAbsolutePathAndStartsInTheHomeFolder) {
    // A file named as an option of the dialer's is still a file to it: a whole path.
    QTemporaryDir sessions, home;
    const QString session = Write(sessions, QStringLiteral("--help"), "");
    // The script reports how many arguments it got, the first of them and its working folder, all
    // in one line that comes back as the run's reason.
    Script("printf 'velmora-dialer: %s|%s|%s\\n' \"$#\" \"$1\" \"$(pwd)\" >&2\n");
    // Makes the bare name "--help" point to the file just written, so the relative path given to
    // Run can be turned into an absolute one.
    QDir::setCurrent(sessions.path());
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    const RunOutcome outcome = Run(QStringLiteral("--help"));
    // Put back before the check, so that HOME is right again whatever the check finds.
    qputenv("HOME", savedHome);
    // One argument, the file's whole path, and the home folder as the place it runs in, not the
    // folder the test moved to.
    EXPECT_EQ(outcome.reason, QStringLiteral("1|%1|%2").arg(session, home.path()));
}

// No script is written here, so the folder that PATH names is empty. The run must still finish,
// with a state that says it never began.
TEST_F(FakeDialer, NoDialerIsSaid) {
    const RunOutcome outcome = Run(QStringLiteral("/nowhere/s.ini"));
    EXPECT_EQ(outcome.state, RunOutcome::State::NotStarted);
    EXPECT_EQ(outcome.Text(),
              "Not started: velmora-dialer is neither beside velmora-directory nor on PATH");
}

namespace {

struct CallMarkCase {
    const char* what;
    // Goes into the script unquoted, so the shell replaces "$$" by its own process number. The
    // script is the process that DialerRun started, so that number is the dialer's.
    const char* pid;   // what the mark names, in the dialer's shell
    bool stands;
};

const CallMarkCase CALL_MARK_CASES[] = {
    {"the dialer's own mark", "$$", true},
    // A call of another live process on the device (a dialer started elsewhere).
    {"another process's mark", "1", false},
};

// A dialer that marks a call on a device (/dev/null stands for the port's), as the
// dialer marks one, then runs until it is told to close and says so.
class CallMark : public FakeDialer, public testing::WithParamInterface<CallMarkCase> {
protected:
    void SetUp() override {
        FakeDialer::SetUp();
        ASSERT_TRUE(runtime_.isValid());
        // The runtime folder must belong to the user alone, as the XDG rules ask of it.
        QFile::setPermissions(runtime_.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime_.path()));
        struct stat st {};
        ASSERT_EQ(::stat("/dev/null", &st), 0);
        // The number of the device that the node stands for, st_rdev; st_dev would be that of the
        // file system the node lies on.
        device_ = st.st_rdev;
    }
    void TearDown() override {
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
        FakeDialer::TearDown();
    }

    QTemporaryDir runtime_;
    QByteArray savedRuntime_;
    dev_t device_ = 0;
};

}   // namespace

// Follows one run from its start through the mark to Quit. The mark decides whether CallStands is
// sent, but it neither ends the run nor changes how it ends, so both cases share the second half.
TEST_P(CallMark, TheCallStandsOnlyByTheDialersOwnMarkAndQuitClosesTheDialer) {
    const QByteArray mark = QByteArray::fromStdString(common::CallMarkPath(device_));
    // The mark is written under another name and then moved into place, so a reader finds either
    // no mark or a whole one. The trap turns the signal into a quiet end with a message. A shell
    // runs a trap only after its present command is over, so the sleeps are short to let it answer
    // soon.
    Script(
        "trap 'echo \"velmora-dialer: closed by its window\" >&2; exit 0' TERM\n"
        "/bin/mkdir -m 700 \"$XDG_RUNTIME_DIR/velmora\"\n"
        "printf '%10d\\n/dev/null\\n' " +
        QByteArray(GetParam().pid) + " > '" + mark + ".new'\n/bin/mv '" + mark + ".new' '" + mark +
        "'\n"
        "while :; do /bin/sleep 0.05; done\n");
    DialerRun run(dir_.filePath(QStringLiteral("s.ini")));
    // Set before Start, so that the run looks for the mark from the beginning.
    run.WatchForCall(device_);
    QSignalSpy stands(&run, &DialerRun::CallStands);
    QSignalSpy finished(&run, &DialerRun::Finished);
    run.Start();
    if (GetParam().stands) {
        ASSERT_TRUE(stands.wait(10000));
        EXPECT_EQ(stands.at(0).at(0).toString(), dir_.filePath(QStringLiteral("s.ini")));
    } else {
        // Three looks at the mark, at least.
        QTest::qWait(1600);
        EXPECT_TRUE(stands.isEmpty());
    }
    EXPECT_TRUE(finished.isEmpty());
    run.Quit();
    ASSERT_TRUE(finished.wait(10000));
    const RunOutcome outcome = finished.at(0).at(1).value<RunOutcome>();
    // The script caught the signal and left with status 0, so this is an end and not a crash, and
    // it still carries the reason it wrote.
    EXPECT_EQ(outcome.state, RunOutcome::State::Ended);
    EXPECT_EQ(outcome.reason, "closed by its window");
    // The mark stays in place for the whole run, yet the signal comes once, not at each look.
    EXPECT_EQ(stands.size(), GetParam().stands ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Table, CallMark, testing::ValuesIn(CALL_MARK_CASES),
                         CaseName<CallMarkCase>);

// A Quit that comes before there is a process to signal must be kept and carried out after the
// start. If it were lost, the script's endless loop would run into the timeout.
TEST_F(FakeDialer, QuitAskedBeforeTheDialerRunsEndsItOnceItRuns) {
    Script("while :; do /bin/sleep 0.05; done\n");
    DialerRun run(dir_.filePath(QStringLiteral("s.ini")));
    QSignalSpy finished(&run, &DialerRun::Finished);
    run.Quit();
    run.Start();
    ASSERT_TRUE(finished.wait(10000));
    // This one has no close of its own: the signal ends it.
    const RunOutcome outcome = finished.at(0).at(1).value<RunOutcome>();
    // The script sets no trap, so SIGTERM kills it. A death by signal counts as a crash, with the
    // signal's number in the place of the exit status.
    EXPECT_EQ(outcome.state, RunOutcome::State::Crashed);
    EXPECT_EQ(outcome.exitStatus, SIGTERM);
}

TEST(DirectoryStateFile, AddedFilesAndOutcomesComeBackAndARunningOneDoesNot) {
    QTemporaryDir home;
    // The folder does not exist yet: Save has to make it.
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
    directory::DirectoryState state;
    state.added = {"/a/one.ini", "/b/two.ini"};
    state.lastSeen = "/b/two.ini";
    RunOutcome failed;
    failed.state = RunOutcome::State::Failed;
    failed.exitStatus = 1;
    failed.reason = QStringLiteral("gave up after 2 dials: BUSY");
    // Whole seconds, so the times come back equal after they have been written as text and read
    // again.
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
    // A run that was still going when the state was saved has no outcome to show at the next
    // start, so it is left out.
    EXPECT_FALSE(read.outcomes.contains("/b/two.ini"));

    // A state file that is no JSON is an empty state, and is replaced at the next save.
    QFile broken(directory::StateFolder() + QStringLiteral("/directory.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("{ not json");
    broken.close();
    // The object still holds what the first Load gave it. Loading a broken file must clear that,
    // not leave the old values standing.
    read.Load();
    EXPECT_TRUE(read.added.isEmpty());
    EXPECT_TRUE(read.Save());
    qunsetenv("XDG_STATE_HOME");
}

// A copy is a new session with no calls behind it, so its counts and times go to 0 and everything
// else stays, down to the comment and the CR LF ends.
TEST(DirectoryCopy, DuplicateKeepsEveryByteButTheStatisticsWhichStartAgain) {
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    const QByteArray original =
        "; my BBS\r\n[Host]\r\nName=BBS\r\n[Month]\r\nLast=3\r\nCalls=4\r\nMinutes=5\r\n"
        "[Total]\r\nCalls=70\r\nHours=12\r\n[Window]\r\nXPosition=9\r\n";
    QTemporaryDir elsewhere;
    const QString path = Write(elsewhere, QStringLiteral("bbs.ini"), original);
    // Gives the original a right for others, so that a copy which simply took over the permissions
    // would fail the check below.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);

    QString why;
    const QString copy = directory::DuplicateSession(path, &why);
    EXPECT_EQ(copy, directory::SessionsFolder() + QStringLiteral("/bbs copy.ini"))
        << why.toStdString();
    QFile made(copy);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    // Calls, Minutes and Hours are set to 0 where they stand. Last keeps its 3, and a key the
    // original lacks, such as Hours under [Month], is not added.
    EXPECT_EQ(made.readAll().toStdString(),
              "; my BBS\r\n[Host]\r\nName=BBS\r\n[Month]\r\nLast=3\r\nCalls=0\r\nMinutes=0\r\n"
              "[Total]\r\nCalls=0\r\nHours=0\r\n[Window]\r\nXPosition=9\r\n");
    // Private to the user, although others could read the original.
    EXPECT_EQ(QFile::permissions(copy) & 0x00FF, 0);
    // The original is as it was; a second copy takes the next name.
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), original);
    // The first copy is still there, so its name is taken and must not be written over; the number
    // goes between "copy" and the suffix.
    EXPECT_EQ(directory::DuplicateSession(path, &why),
              directory::SessionsFolder() + QStringLiteral("/bbs copy 2.ini"));
    // A failure gives an empty path and puts the reason in why, which is how callers tell it from
    // a copy that was made.
    EXPECT_TRUE(directory::DuplicateSession(elsewhere.filePath("none.ini"), &why).isEmpty());
    EXPECT_EQ(why, QStringLiteral("%1 cannot be read").arg(elsewhere.filePath("none.ini")));
    qunsetenv("XDG_DATA_HOME");
}

namespace {

// A state folder of the test's own, for the histories.
class HistoryStore : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home_.isValid());
        qputenv("XDG_STATE_HOME", QFile::encodeName(home_.filePath(QStringLiteral("state"))));
    }
    void TearDown() override { qunsetenv("XDG_STATE_HOME"); }

    // A failed run of one minute, from 20:00:00 to 20:01:00, told apart from others by its reason.
    // The call's time is 60 seconds unless given; nullopt means that it is not known, which is not
    // the same as 0.
    static directory::RunRecord Run(const char* reason, std::optional<qint64> call = 60) {
        directory::RunRecord run;
        run.outcome = Outcome(RunOutcome::State::Failed, 1, reason);
        run.outcome.started = QDateTime::fromString("2027-01-03T20:00:00", Qt::ISODate);
        run.outcome.ended = QDateTime::fromString("2027-01-03T20:01:00", Qt::ISODate);
        run.callSeconds = call;
        return run;
    }
    static QStringList Reasons(const directory::History& history) {
        QStringList reasons;
        for (const directory::RunRecord& run : history.runs) reasons << run.outcome.reason;
        return reasons;
    }
    // The raw bytes, for checks on what is stored and not just on what ReadHistory makes of it. A
    // file that cannot be opened gives an empty array.
    QByteArray FileText() const {
        QFile file(directory::HistoryPath(SESSION));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // QFile makes a file but no folder, so a test has to append a run first, which creates the
    // history's folder.
    void SetFileText(const QByteArray& text) const {
        QFile file(directory::HistoryPath(SESSION));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // No such file is needed: the history goes by the path as a text and never opens the session.
    const QString SESSION = QStringLiteral("/home/u/sessions/bbs.ini");
    QTemporaryDir home_;
};

// A file of that many bytes that takes no room on the disk: a header, then a hole.
QString SparseSession(const QTemporaryDir& dir, const QString& name, qint64 size) {
    const QString path = Write(dir, name, "[Host]\nName=Sparse\n");
    // Growing the file leaves a hole that reads as zero bytes, so it has its full size at once
    // without being written. The header stays at the front, where a reader finds the name.
    EXPECT_TRUE(QFile::resize(path, size));
    return path;
}

// What each tool says of a session file it will not read.
struct ReaderCase {
    const char* name;
    // Gives the tool's own words of refusal, or a word such as "copied" or "opened" if it took the
    // file, so that a wrong success shows in the failed check.
    std::function<std::string(const QString& path)> said;
};

const ReaderCase READER_CASES[] = {
    {"the directory's row",
     [](const QString& path) { return ReadSessionSummary(path).problem.toStdString(); }},
    {"the directory's Duplicate",
     [](const QString& path) {
         QString why;
         return directory::DuplicateSession(path, &why).isEmpty() ? why.toStdString()
                                                                  : std::string("copied");
     }},
    {"the editor's opening",
     [](const QString& path) {
         SessionText text;
         std::string why;
         return text.Load(path.toStdString(), &why) ? std::string("opened") : why;
     }},
    {"the checker",
     [](const QString& path) {
         // The checker reports a file it cannot read as a finding like any other, so the first
         // finding's text holds the refusal.
         const std::vector<check::Finding> found = check::Check(path.toStdString());
         return found.empty() ? std::string("no finding") : found.front().text;
     }},
};

}   // namespace

// Each session has a history file of its own, found through its path. The path may hold slashes,
// dots and line ends, so it must not become part of a file name as it stands.
TEST_F(HistoryStore, RunsComeBackInTheirOrderInAPrivateFileNamedByNoPath) {
    // A path that would be a path of its own in a file name.
    const QString odd = QStringLiteral("/s/../../etc/passwd\n.ini");
    ASSERT_TRUE(directory::AppendRun(SESSION, Run("first")));
    ASSERT_TRUE(directory::AppendRun(SESSION, Run("second", std::nullopt)));
    ASSERT_TRUE(directory::AppendRun(odd, Run("other")));
    const directory::History history = directory::ReadHistory(SESSION);
    EXPECT_EQ(Reasons(history), QStringList({"first", "second"}));
    EXPECT_EQ(history.runs.at(0), Run("first"));
    EXPECT_EQ(history.runs.at(1).callSeconds, std::nullopt);
    EXPECT_EQ(history.passedOver, 0);
    EXPECT_EQ(Reasons(directory::ReadHistory(odd)), QStringList({"other"}));
    const QFileInfo file(directory::HistoryPath(odd));
    // Despite its "..", the odd path leads to a file directly in the history folder.
    EXPECT_EQ(file.absolutePath(), directory::HistoryFolder());
    EXPECT_EQ(QFile::permissions(file.filePath()) & 0x0077, 0);
    EXPECT_EQ(QFile::permissions(directory::HistoryFolder()) & 0x0077, 0);
    // A long reason is kept to its bound.
    ASSERT_TRUE(directory::AppendRun(SESSION, Run(std::string(5000, 'x').c_str())));
    EXPECT_EQ(directory::ReadHistory(SESSION).runs.last().outcome.reason.size(),
              directory::REASON_CHARS);
    // Forgetting removes the runs of this session; reading it afterwards gives an empty history,
    // not a failure.
    directory::ForgetHistory(SESSION);
    EXPECT_TRUE(directory::ReadHistory(SESSION).runs.isEmpty());
}

// Appending adds a line at the end and cuts the file back only now and then. Between two cuts the
// file may hold HISTORY_SLACK runs more than HISTORY_RUNS, while a reader is never given more than
// HISTORY_RUNS.
TEST_F(HistoryStore, AtTheBoundTheOldestRunsGoAndTheNewestStay) {
    ASSERT_TRUE(directory::AppendRun(SESSION, Run("run 0")));
    const QByteArray text = FileText();
    // One run gives a file of two lines, the header and the run; they are split here to build a
    // long file from them.
    const qsizetype headerEnd = text.indexOf('\n') + 1;
    const QByteArray header = text.first(headerEnd), line = text.sliced(headerEnd);
    // A history one short of where it is cut back: its runs are all kept.
    const int runs = directory::HISTORY_RUNS + directory::HISTORY_SLACK - 1;
    QByteArray full = header;
    // Numbered copies of the one line, so that the check can tell which runs were dropped. Writing
    // them in one go spares an append for each.
    for (int i = 0; i < runs; ++i)
        full += QByteArray(line).replace("run 0", "run " + QByteArray::number(i));
    SetFileText(full);
    ASSERT_TRUE(directory::AppendRun(SESSION, Run("one more")));
    directory::History history = directory::ReadHistory(SESSION);
    // Read within the bound: the newest HISTORY_RUNS of what the file holds.
    EXPECT_EQ(history.runs.size(), directory::HISTORY_RUNS);
    EXPECT_EQ(history.runs.last().outcome.reason, "one more");
    // The file held runs lines and a header; with "one more" that makes runs + 2. It now holds
    // exactly HISTORY_RUNS + HISTORY_SLACK runs, which is still allowed.
    EXPECT_EQ(FileText().count('\n'), runs + 2);
    // The next run is past the bound: the file is cut back to the newest runs.
    ASSERT_TRUE(directory::AppendRun(SESSION, Run("past the bound")));
    EXPECT_EQ(FileText().count('\n'), directory::HISTORY_RUNS + 1);
    history = directory::ReadHistory(SESSION);
    ASSERT_EQ(history.runs.size(), directory::HISTORY_RUNS);
    EXPECT_EQ(history.runs.last().outcome.reason, "past the bound");
    EXPECT_EQ(history.runs.at(history.runs.size() - 2).outcome.reason, "one more");
    // In all there were runs + 2 runs, counted from 0, and the newest HISTORY_RUNS are kept. The
    // first of them is thus number runs + 2 - HISTORY_RUNS, which is HISTORY_SLACK + 1.
    EXPECT_EQ(history.runs.first().outcome.reason,
              QStringLiteral("run %1").arg(runs - directory::HISTORY_RUNS + 2));
    EXPECT_EQ(history.passedOver, 0);
}

// Each line of the file stands for itself, so damage to one costs that run and no other.
// passedOver counts the lines that could not be used, and a later append must neither repair nor
// add to that count.
TEST_F(HistoryStore, ADamagedFileKeepsItsGoodRunsAndTakesTheNext) {
    ASSERT_TRUE(directory::AppendRun(SESSION, Run("good")));
    const QByteArray good = FileText();
    const QByteArray header = good.first(good.indexOf('\n') + 1);
    const QByteArray run = good.sliced(header.size());
    struct Case {
        const char* what;
        QByteArray text;
        QStringList reasons;   // the runs read, and after one more run appended
        int passedOver;
    };
    // The line of bytes is given with its length, because it begins with a zero byte at which a C
    // string would end. A missing header is no lost run, so it is not counted.
    const Case CASES[] = {
        {"a last line cut short by a crash", good + run.first(20), {"good"}, 1},
        {"a line of no JSON between two runs", good + "{ not json\n" + run, {"good", "good"}, 1},
        {"a line of bytes", good + QByteArray("\0\xff\xfe\n", 4) + run, {"good", "good"}, 1},
        {"a line longer than a run can be",
         good + "{\"reason\":\"" + QByteArray(20000, 'x') + "\"}\n" + run,
         {"good", "good"},
         1},
        {"a run that has not ended", good + "{\"state\":\"running\"}\n", {"good"}, 1},
        {"no header", run + run, {"good", "good"}, 0},
        {"an empty file", "", {}, 0},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        SetFileText(c.text);
        directory::History history = directory::ReadHistory(SESSION);
        EXPECT_EQ(Reasons(history), c.reasons);
        EXPECT_EQ(history.passedOver, c.passedOver);
        ASSERT_TRUE(directory::AppendRun(SESSION, Run("next")));
        history = directory::ReadHistory(SESSION);
        // After a last line without its end, the new run must begin on a line of its own; joined
        // to the broken piece it would be lost with it.
        EXPECT_EQ(Reasons(history), QStringList(c.reasons) << "next");
        EXPECT_EQ(history.passedOver, c.passedOver);
    }
    // Another session's file under this one's name is not this session's history, and
    // is made anew by its next run.
    SetFileText(QByteArray(header).replace("bbs.ini", "work.ini") + run);
    // The header names the session the file belongs to. With another name in it, even a good run
    // below must not be shown here.
    EXPECT_TRUE(directory::ReadHistory(SESSION).runs.isEmpty());
    ASSERT_TRUE(directory::AppendRun(SESSION, Run("next")));
    EXPECT_EQ(Reasons(directory::ReadHistory(SESSION)), QStringList({"next"}));
}

// The call's time is the growth of the session's total, so a run is complete only when its file
// has been read again after the end. The keeper holds the run until that summary comes, and writes
// it without a call time if the keeper goes first.
TEST_F(HistoryStore, TheKeeperGivesARunItsCallTimeAndLosesNoneAtItsEnd) {
    CallTime before{1, 2, 3};
    SessionSummary after;
    after.readable = true;
    // 1:05:33 is 3933 seconds and the total before was 1:02:03, or 3723; the difference is 210.
    after.totalTime = {1, 5, 33};
    const RunOutcome ended = Run("").outcome;
    {
        HistoryKeeper keeper;
        QSignalSpy changed(&keeper, &HistoryKeeper::Changed);
        keeper.Started(SESSION, before);
        keeper.Ended(SESSION, ended);
        // A summary of another file, then the session's own: the call took 3.5 minutes.
        keeper.SummaryRead(QStringLiteral("/other.ini"), after);
        keeper.SummaryRead(SESSION, after);
        // wait() returns true only for a signal sent after it is called, so this also shows that
        // Changed does not come from inside SummaryRead but later, from the event loop.
        ASSERT_TRUE(changed.wait(10000));
        EXPECT_EQ(changed.at(0).at(0).toString(), SESSION);
        // The next run ends, and the directory closes before its file is read again.
        keeper.Started(SESSION, after.totalTime);
        keeper.Ended(SESSION, ended);
    }
    const directory::History history = directory::ReadHistory(SESSION);
    ASSERT_EQ(history.runs.size(), 2);
    EXPECT_EQ(history.runs.at(0).callSeconds, 210);
    EXPECT_EQ(history.runs.at(0).CallTimeText(), "00:03:30");
    // Its summary never came. The run itself is kept, with its call time unknown and not 0.
    EXPECT_EQ(history.runs.at(1).callSeconds, std::nullopt);
    EXPECT_EQ(history.runs.at(1).outcome, ended);
}

TEST(HistoryCallTime, IsWhatTheDialerAddedAndUnknownWhereItCannotBeTold) {
    struct Case {
        const char* what;
        // The total when the run started; empty if the file had not been read by then.
        std::optional<CallTime> before;
        bool readable;
        CallTime after;
        std::optional<qint64> seconds;
    };
    // 0:59:00 is 3540 seconds and 1:00:01 is 3601, so the call took 61. An unchanged total means
    // no call and gives 0; a smaller one cannot come from a call and gives no answer.
    const Case CASES[] = {
        {"a call of a minute and a second", CallTime{0, 59, 0}, true, {1, 0, 1}, 61},
        {"no call", CallTime{2, 0, 0}, true, {2, 0, 0}, 0},
        {"the file not read before", std::nullopt, true, {1, 0, 0}, std::nullopt},
        {"the file unreadable after", CallTime{0, 0, 0}, false, {0, 0, 0}, std::nullopt},
        {"the total gone down (the file replaced)",
         CallTime{5, 0, 0},
         true,
         {0, 1, 0},
         std::nullopt},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        SessionSummary after;
        after.readable = c.readable;
        after.totalTime = c.after;
        EXPECT_EQ(directory::CallSeconds(c.before, after), c.seconds);
    }
}

// Two rules meet in a field. RFC 4180 puts quotes around commas, quotes and line ends and doubles
// the inner quotes. A text that a spreadsheet might take for a formula gets an apostrophe in
// front.
TEST(HistoryCsv, FieldsAreQuotedAsRfc4180AndFormulasAreGuarded) {
    struct Case {
        const char* what;
        const char* text;
        const char* field;
    };
    // The guard looks at the first character alone: =, +, -, @, a tab or a CR. A guarded field is
    // always put in quotes, even "+1 555", which would not need them otherwise. An equals sign
    // further on, as in "a=b", changes nothing.
    const Case CASES[] = {
        {"a plain text", "NO CARRIER", "NO CARRIER"},
        {"an empty text", "", ""},
        {"a comma", "gave up after 2 dials: BUSY, BUSY", "\"gave up after 2 dials: BUSY, BUSY\""},
        {"double quotes", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a line end", "two\r\nlines", "\"two\r\nlines\""},
        {"a formula", "=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"a plus", "+1 555", "\"'+1 555\""},
        {"a minus", "-2+3", "\"'-2+3\""},
        {"an at", "@SUM(A1)", "\"'@SUM(A1)\""},
        {"a tab first", "\t=1", "\"'\t=1\""},
        {"a CR first", "\r=1", "\"'\r=1\""},
        {"an equals sign later", "a=b", "a=b"},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(directory::CsvField(QString::fromUtf8(c.text)).toStdString(), c.field);
    }
    directory::RunRecord failed;
    // Begins with an equals sign and has a comma, so both rules apply to it within a whole line.
    failed.outcome = Outcome(RunOutcome::State::Failed, 1, "=cmd|' /C calc'!A0, NO CARRIER");
    failed.outcome.started = QDateTime::fromString("2027-01-03T20:00:00", Qt::ISODate);
    failed.outcome.ended = QDateTime::fromString("2027-01-03T20:01:05", Qt::ISODate);
    failed.callSeconds = 0;
    directory::RunRecord killed;
    killed.outcome = Outcome(RunOutcome::State::Crashed, 9, "");
    killed.outcome.ended = QDateTime::fromString("2027-01-04T08:00:00", Qt::ISODate);
    // A call time of 0 is written out as 00:00:00, an unknown one is left empty. The killed run
    // has no start, and its signal stands in the outcome, so its status column stays empty.
    EXPECT_EQ(directory::HistoryCsv({failed, killed}).toStdString(),
              "Started,Ended,Outcome,Reason,Exit status,Call time\r\n"
              "2027-01-03 20:00:00,2027-01-03 20:01:05,Failed,"
              "\"'=cmd|' /C calc'!A0, NO CARRIER\",1,00:00:00\r\n"
              ",2027-01-04 08:00:00,Ended by signal 9,,,\r\n");
}

TEST(HistoryTable, NewestFirstAndEachColumnSortsByItsValue) {
    HistoryModel model;
    auto run = [](const char* started, RunOutcome::State state, std::optional<qint64> call) {
        directory::RunRecord r;
        r.outcome = Outcome(state, state == RunOutcome::State::Failed ? 1 : 0, "");
        r.outcome.started = QDateTime::fromString(started, Qt::ISODate);
        // Each run ends half a minute after its call, or after its start if the call's time is not
        // known, so the ends come in the same order as the starts.
        r.outcome.ended = r.outcome.started.addSecs(call.value_or(0) + 30);
        r.callSeconds = call;
        return r;
    };
    // Given in neither order, so the first check shows that the model sorts by itself: the 3rd
    // with 0 seconds, the 2nd with an unknown time, the 1st with 600.
    model.SetRuns({run("2027-01-01T10:00:00", RunOutcome::State::Ended, 600),
                   run("2027-01-03T10:00:00", RunOutcome::State::Failed, 0),
                   run("2027-01-02T10:00:00", RunOutcome::State::Ended, std::nullopt)});
    auto column = [&](int c) {
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r) texts << model.index(r, c).data().toString();
        return texts.join(QLatin1Char('|')).toStdString();
    };
    EXPECT_EQ(column(HistoryModel::CALL_TIME), "00:00:00||00:10:00");
    EXPECT_EQ(column(HistoryModel::OUTCOME), "Failed|Ended|Ended");
    EXPECT_EQ(DrawnTip(model.index(0, HistoryModel::OUTCOME)), "Failed (status 1)");
    model.sort(HistoryModel::CALL_TIME, Qt::AscendingOrder);
    // An unknown time sorts before 0 seconds; it is not treated as equal to it.
    EXPECT_EQ(column(HistoryModel::CALL_TIME), "|00:00:00|00:10:00");
    model.sort(HistoryModel::ENDED, Qt::DescendingOrder);
    EXPECT_EQ(column(HistoryModel::CALL_TIME), "00:00:00||00:10:00");
    EXPECT_EQ(model.headerData(HistoryModel::STARTED, Qt::Horizontal, Qt::DisplayRole), "Started");
}

// A sparse file of 4 GB read whole would take more than the whole address space a desktop
// session may give (3 GB here): each tool refuses it from its size, and reads none of it.
TEST(SessionFileBound, EveryToolRefusesAHugeFileUnderAnAddressSpaceLimit) {
    const XdgHome home;
    QTemporaryDir dir;
    const QString path = SparseSession(dir, QStringLiteral("huge.ini"), qint64{4} << 30);
    for (const ReaderCase& c : READER_CASES) {
        SCOPED_TRACE(c.name);
        int status = 0;
        // Each tool runs in a child process: a hard limit on the address space cannot be raised
        // again by an ordinary process, and it would otherwise hold for every later test.
        const std::string said = StandardErrorOfChild(
            [&] {
#if !defined(__SANITIZE_ADDRESS__)
                // The sanitizer's shadow memory alone takes more than the limit.
                const rlimit limit{rlim_t{3} << 30, rlim_t{3} << 30};
                // Without the limit the check would prove nothing, so the child ends with a status
                // of its own and the parent's assertion fails.
                if (::setrlimit(RLIMIT_AS, &limit) != 0) return 3;
#endif
                const std::string text = c.said(path);
                ::write(STDERR_FILENO, text.data(), text.size());
                return 0;
            },
            &status);
        // A tool that tried to take the memory could end by a signal, so a normal exit with status
        // 0 is checked before the words are.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
        EXPECT_NE(said.find("larger than 1 MiB"), std::string::npos) << said;
    }
    // No copy was made of it.
    EXPECT_TRUE(QDir(directory::SessionsFolder()).entryList(QDir::Files).isEmpty());
}

// The bound itself: a file of exactly the bound is a session file like any other.
TEST(SessionFileBound, AFileOfTheBoundIsReadAndOneByteMoreIsNot) {
    QTemporaryDir dir;
    const auto bound = static_cast<qint64>(LARGEST_SESSION_FILE);
    const SessionSummary at = ReadSessionSummary(SparseSession(dir, "at.ini", bound));
    EXPECT_TRUE(at.readable) << at.problem.toStdString();
    EXPECT_EQ(at.name, QStringLiteral("Sparse"));
    const SessionSummary over = ReadSessionSummary(SparseSession(dir, "over.ini", bound + 1));
    EXPECT_FALSE(over.readable);
    EXPECT_EQ(over.problem.toStdString(),
              "The file cannot be read: it is larger than 1 MiB, more than any session file "
              "holds.");
}

namespace {

// What stands under a name in the sessions folder that is no session file, and what the
// row says of it.
struct KindCase {
    const char* name;
    // Puts the thing at the path and returns whether that worked, so a system that refuses it
    // fails the test at once instead of giving a misleading message.
    std::function<bool(const QString& path)> make;
    const char* problem;
};

// The device is reached through a link to /dev/null, so the kind must be that of the link's target
// and not of the link.
const KindCase KIND_CASES[] = {
    {"a folder", [](const QString& path) { return QDir().mkdir(path); },
     "The file cannot be read: it is a folder, not a session file."},
    {"a named pipe",
     [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; },
     "The file cannot be read: it is a named pipe (FIFO), not a session file."},
    {"a character device",
     [](const QString& path) { return QFile::link(QStringLiteral("/dev/null"), path); },
     "The file cannot be read: it is a character device, not a session file."},
};

}   // namespace

// Opening a pipe that has no writer blocks the reader, so a summary that opened the path before
// looking at its kind would hang this test.
TEST(DirectorySummary, WhatIsNoFileIsNamedAndNeverOpened) {
    QTemporaryDir dir;
    for (const KindCase& c : KIND_CASES) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + QStringLiteral(".ini"));
        ASSERT_TRUE(c.make(path));
        const SessionSummary s = ReadSessionSummary(path);
        EXPECT_FALSE(s.readable);
        EXPECT_EQ(s.problem.toStdString(), c.problem);
    }
}

namespace {

// A host's name that rich text would draw as a link and a heading.
const QByteArray MARKUP_NAME = "<a href=\"https://example.org\">link</a><h1>Big</h1>";

// A directory window on a sessions folder of the test's own, holding one session named
// by MARKUP_NAME, once its row is read.
class MarkupHost : public testing::Test {
protected:
    // The session file is written and closed before the window is made, so the window finds it,
    // complete, when it first reads the folder.
    void SetUp() override {
        ASSERT_TRUE(directory::MakeSessionsFolder());
        QFile file(directory::SessionsFolder() + QStringLiteral("/markup.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Host]\nName=" + MARKUP_NAME + "\n");
        file.close();
        window_ = std::make_unique<DirectoryWindow>();
        QSignalSpy read(window_->Model(), &SessionListModel::AllRead);
        // The row may have been read before the spy was set, and then no signal would follow. So
        // the count is looked at first, and the wait is used only if something is still unread.
        ASSERT_TRUE(window_->Model()->Unread() == 0 || read.wait(5000));
    }
    void TearDown() override { window_.reset(); }
    // Finds an action by its exact text, with the & that marks its shortcut letter; gives null if
    // there is none, which callers must check.
    QAction* Action(const QString& text) {
        for (QAction* action : window_->findChildren<QAction*>())
            if (action->text() == text) return action;
        return nullptr;
    }

    XdgHome home_;
    std::unique_ptr<DirectoryWindow> window_;
};

}   // namespace

TEST_F(MarkupHost, TheDeleteQuestionShowsTheNameAsItsCharacters) {
    QAction* remove = Action(QStringLiteral("De&lete…"));
    ASSERT_NE(remove, nullptr);
    // trigger() does nothing on a disabled action, and then no question would appear.
    ASSERT_TRUE(remove->isEnabled());
    QStringList shown;
    bool plain = true;
    // trigger() below does not return while the question is open. This call is queued first, so
    // that it runs inside the box's own event loop, reads the labels and closes it.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        for (QLabel* label : box->findChildren<QLabel*>()) {
            // The label with the icon and the empty ones show no text, so their format says
            // nothing.
            if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
            shown << label->text();
            // The format has to be PlainText. Qt's default, AutoText, guesses from the contents
            // and would draw this name as markup.
            plain = plain && label->textFormat() == Qt::PlainText;
        }
        // Answers no, so the file stays, and lets trigger() return.
        box->reject();
    });
    remove->trigger();
    EXPECT_TRUE(plain) << shown.join(" | ").toStdString();
    // Also fails if no box came up at all, because shown is then empty and plain was never
    // changed.
    EXPECT_TRUE(shown.join("\n").contains(QString::fromUtf8(MARKUP_NAME)))
        << shown.join(" | ").toStdString();
}

TEST_F(MarkupHost, TheRowsTooltipShowsTheNameAsItsCharacters) {
    const QModelIndex host = window_->Model()->index(0, SessionListModel::HOST);
    // The cell holds the name unescaped, since a table's cell is drawn as plain text; only the
    // tooltip needs escaping.
    ASSERT_EQ(host.data().toString(), QString::fromUtf8(MARKUP_NAME));
    QTextDocument drawn;
    drawn.setHtml(host.data(Qt::ToolTipRole).toString());
    EXPECT_TRUE(drawn.toPlainText().startsWith(QString::fromUtf8(MARKUP_NAME)))
        << drawn.toPlainText().toStdString();
}

// On the queue's cell Space could act twice, once on the box and once on the row, and the second
// would undo the first. One key press must change the tag once in every column.
TEST_F(MarkupHost, SpaceInTheListTagsTheRowOnceWhicheverCellIsCurrentAndInTheFilterIsASpace) {
    window_->show();
    auto* view = window_->findChild<QTableView*>();
    auto* filter = window_->findChild<QLineEdit*>();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(filter, nullptr);
    const QString path = window_->Model()->PathAt(0);
    for (int column : {int(SessionListModel::QUEUE), int(SessionListModel::HOST)}) {
        SCOPED_TRACE(column == SessionListModel::QUEUE ? "on the queue's box" : "on the host");
        view->setFocus();
        // The index is taken from the view's own model, since a view accepts no index of another
        // model.
        view->setCurrentIndex(view->model()->index(0, column));
        QTest::keyClick(view, Qt::Key_Space);
        // Place 1 means tagged, as the only entry; 0 means not in the queue, which is also what
        // two toggles in one key press would leave.
        EXPECT_EQ(window_->Queue()->PlaceOf(path), 1);
        QTest::keyClick(view, Qt::Key_Space);
        EXPECT_EQ(window_->Queue()->PlaceOf(path), 0);
    }
    filter->setFocus();
    QTest::keyClick(filter, Qt::Key_Space);
    EXPECT_EQ(filter->text(), " ");
    // The list's key must not reach the row while the filter has the focus: the blank goes into
    // the text and the tag stays as it was.
    EXPECT_EQ(window_->Queue()->PlaceOf(path), 0);
}
