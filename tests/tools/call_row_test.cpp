// A running row as it follows its dialer's call, and what the row keeps of the call once
// the dialer has ended: the texts of each state the dialer offers, a hang-up the modem may
// not have taken never shown as "Ended", the host's last words and a failed program kept
// past the end and across the directory's restarts, and, without a session bus, Hang up
// still ending the dialer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/common/case_name.h"
#include "tools/directory/call_row.h"
#include "tools/directory/dialer_run.h"
#include "tools/directory/run_outcome.h"

namespace {

struct RowCase {
    const char* what;
    const char* state;
    int step;
    int retriesLeft;
    uint callSeconds;
    const char* lastWords;
    const char* failure;
    const char* text;
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.what; }

const RowCase ROW_CASES[] = {
    {"waking the modem", "waking", 0, -1, 0, "", "", "Waking the modem…"},
    {"dialling with its retries", "dialling", 0, 3, 0, "", "", "Dialling 555-1234, 3 retries left"},
    {"dialling its last retry", "dialling", 0, 1, 0, "", "", "Dialling 555-1234, 1 retry left"},
    {"dialling with no retries left", "dialling", 0, 0, 0, "", "",
     "Dialling 555-1234, 0 retries left"},
    {"dialling where the window shows no retries", "dialling", 0, -1, 0, "", "",
     "Dialling 555-1234"},
    {"logging in at its step", "logging-in", 2, -1, 0, "", "", "Logging in, step 2"},
    {"programs running past an hour", "programs", 0, -1, 3725, "", "",
     "Programs running, call time 01:02:05"},
    {"programs running after a refusal the script could not tell", "programs", 0, -1, 7,
     "Login incorrect", "",
     "Programs running, call time 00:00:07 — the host's last words: Login incorrect"},
    {"a follow-on program that failed", "programs", 0, -1, 7, "", "Program0: exited with status 1",
     "Programs running, call time 00:00:07 — Program0: exited with status 1"},
    {"hanging up", "hanging-up", 0, -1, 9, "", "", "Hanging up…"},
    {"a hang-up that failed", "hang-up-failed", 0, -1, 9, "", "", "Hang up failed!"},
    // The window has closed, and the end's status is still to come: no "Ended" before it.
    {"the window closed", "ended", 0, -1, 9, "", "", "Closing…"},
};

class CallRowText : public testing::TestWithParam<RowCase> {};

TEST_P(CallRowText, SaysWhatTheCallDoes) {
    const RowCase& c = GetParam();
    DialerCall::State state;
    state.number = QStringLiteral("555-1234");
    state.state = QString::fromUtf8(c.state);
    state.step = c.step;
    state.retriesLeft = c.retriesLeft;
    state.callSeconds = c.callSeconds;
    state.lastWords = QString::fromUtf8(c.lastWords);
    if (*c.failure) state.programFailures << QString::fromUtf8(c.failure);
    EXPECT_EQ(CallText(state).toStdString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(States, CallRowText, testing::ValuesIn(ROW_CASES), CaseName<RowCase>);

struct EndCase {
    const char* what;
    RunOutcome::State state;
    int status;
    const char* reason;
    bool hangUpFailed;
    const char* lastWords;
    const char* text;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

const EndCase END_CASES[] = {
    {"a quiet Quit", RunOutcome::State::Ended, 0, "", false, "", "Ended"},
    {"a hang-up the port could not be had for", RunOutcome::State::Ended, 0, "", true, "",
     "Hang up failed!"},
    {"a hang-up the modem did not take", RunOutcome::State::Failed, 1,
     "the modem on COM1 may still be online: it answered the hang-up command (ATH) with "
     "neither OK nor NO CARRIER",
     false, "",
     "Failed: the modem on COM1 may still be online: it answered the hang-up "
     "command (ATH) with neither OK nor NO CARRIER"},
    {"the host's last words after a refusal", RunOutcome::State::Ended, 0, "", false,
     "Login incorrect", "Ended — the host's last words: Login incorrect"},
};

class CallRowEnd : public testing::TestWithParam<EndCase> {};

TEST_P(CallRowEnd, KeepsWhatTheCallToldAcrossARestart) {
    const EndCase& c = GetParam();
    RunOutcome outcome;
    outcome.state = c.state;
    outcome.exitStatus = c.status;
    outcome.reason = QString::fromUtf8(c.reason);
    outcome.hangUpFailed = c.hangUpFailed;
    outcome.lastWords = QString::fromUtf8(c.lastWords);
    outcome.ended = QDateTime::fromString(QStringLiteral("2027-01-03T20:00:00"), Qt::ISODate);
    EXPECT_EQ(outcome.Text().toStdString(), c.text);
    const RunOutcome read = RunOutcome::FromJson(outcome.ToJson());
    EXPECT_EQ(read, outcome);
    EXPECT_EQ(read.Text().toStdString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Ends, CallRowEnd, testing::ValuesIn(END_CASES), CaseName<EndCase>);

TEST(CallRowEnd, AFailedProgramStaysInTheRowAfterTheEnd) {
    RunOutcome outcome;
    outcome.state = RunOutcome::State::Ended;
    outcome.programFailures << QStringLiteral("Program0: exited with status 127");
    EXPECT_EQ(outcome.Text(), QStringLiteral("Ended — Program0: exited with status 127"));
    EXPECT_EQ(RunOutcome::FromJson(outcome.ToJson()).programFailures, outcome.programFailures);
    // The dialer's note on it, its last reason, names it already: said once.
    outcome.reason = QStringLiteral(
        "Program0 in [Execute] failed at once: it exited with status 127 within 5 s of its "
        "start");
    EXPECT_EQ(outcome.Text(), QStringLiteral("Ended: ") + outcome.reason);
    outcome.reason = QStringLiteral("Program10 in [Execute] failed at once");
    EXPECT_EQ(outcome.Text(), QStringLiteral("Ended: Program10 in [Execute] failed at once — "
                                             "Program0: exited with status 127"));
}

TEST(CallRowWithoutABus, FollowsNothingAndTheRowIsTheProcesss) {
    // No bus at all, and one the dialer never comes onto.
    CallRow none(nullptr);
    EXPECT_FALSE(none.Followed());
    DialerCall never(QDBusConnection(QStringLiteral("no bus")), 1);
    CallRow row(&never);
    EXPECT_FALSE(row.Followed());
    EXPECT_FALSE(row.StillDialling());
    EXPECT_EQ(row.Now().Text(), QStringLiteral("Dialling…"));
    RunOutcome ended;
    ended.state = RunOutcome::State::Ended;
    EXPECT_EQ(row.Ended(ended), ended);
}

TEST(DialerRunWithoutABus, HangUpClosesTheDialerAsALogoutDoes) {
    // No session bus at all: the dialer is asked to close by SIGTERM, which it takes as
    // its window's close (the statistics saved, the call hung up).
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus");
    QTemporaryDir dir;
    const QString dialer = dir.filePath(QStringLiteral("velmora-dialer"));
    QFile script(dialer);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(
        "#!/bin/sh\ntrap 'echo \"velmora-dialer: closed by TERM\" >&2; exit 0' TERM\n"
        "echo started > \"$0.started\"\nwhile :; do /bin/sleep 0.05; done\n");
    script.close();
    QFile::setPermissions(dialer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()));
    DialerRun run(dir.filePath(QStringLiteral("s.ini")));
    QSignalSpy finished(&run, &DialerRun::Finished);
    run.Start();
    qputenv("PATH", path);
    const QString started = dialer + QStringLiteral(".started");
    for (int i = 0; i < 200 && !QFile::exists(started); ++i) QTest::qWait(25);
    ASSERT_TRUE(QFile::exists(started));
    EXPECT_FALSE(run.CanShow());
    run.Quit();
    ASSERT_TRUE(finished.wait(10000));
    const RunOutcome outcome = finished.at(0).at(1).value<RunOutcome>();
    EXPECT_EQ(outcome.state, RunOutcome::State::Ended);
    EXPECT_EQ(outcome.reason, QStringLiteral("closed by TERM"));
}

}   // namespace
