// The dial queue's logic without a window or a dialer: which file it asks to dial next,
// when it goes round again and when it stops, that it never asks for a second dialer on
// a port, and what a tag, an untag and Stop do while it runs.
#include "tools/directory/dial_queue.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QStringList>

#include <optional>
#include <vector>

#include "tests/common/case_name.h"

namespace {

RunOutcome Outcome(RunOutcome::State state, int status = 0) {
    RunOutcome outcome;
    outcome.state = state;
    outcome.exitStatus = status;
    return outcome;
}

const RunOutcome FAILED = Outcome(RunOutcome::State::Failed, 1);

// A queue whose sessions dial on the ports of ports_ (a file missing there cannot be
// dialled), with the ports that runs outside the queue hold in held_, and a record of
// what it asked for.
class QueueTest : public testing::Test {
protected:
    QueueTest()
        : queue_(
              [this](const QString& path) -> std::optional<QString> {
                  if (!ports_.contains(path)) return std::nullopt;
                  return ports_.value(path);
              },
              [this](const QString& port) { return held_.contains(port); }) {
        QObject::connect(&queue_, &DialQueue::DialWanted, [this](const QString& path) {
            // One dialer at a time: a dial asked for while one runs would share its port.
            EXPECT_TRUE(running_.isEmpty())
                << "a second dialer asked for while " << running_.toStdString() << " runs";
            running_ = path;
            dialled_ << path;
            if (!startable_) queue_.RunEnded(path, Outcome(RunOutcome::State::NotStarted));
        });
        QObject::connect(&queue_, &DialQueue::QuitWanted,
                         [this](const QString& path) { quit_ << path; });
        QObject::connect(&queue_, &DialQueue::Ended,
                         [this](DialQueue::End end, const QString& path) {
                             ends_.push_back(end);
                             endedAt_ = path;
                         });
    }

    void Tag(const QStringList& paths, const QString& port = QStringLiteral("COM1")) {
        for (const QString& path : paths) {
            ports_.insert(path, port);
            queue_.Tag(path);
        }
    }
    // The running dialer ends so, as the window tells the queue.
    void End(const RunOutcome& outcome) {
        const QString path = running_;
        running_.clear();
        queue_.RunEnded(path, outcome);
    }

    QHash<QString, QString> ports_;
    QSet<QString> held_;
    bool startable_ = true;
    DialQueue queue_;
    QString running_;
    QStringList dialled_;
    QStringList quit_;
    std::vector<DialQueue::End> ends_;
    QString endedAt_;
};

struct RunEndCase {
    const char* what;
    RunOutcome outcome;
    // The next entry dialled; else the queue has ended, as Halted at the first entry.
    bool goesOn;
};

const RunEndCase RUN_END_CASES[] = {
    {"the redials used up hand on to the next entry", FAILED, true},
    {"the dialer's own Quit before a call ends the queue", Outcome(RunOutcome::State::Ended),
     false},
    {"a dialer killed ends the queue", Outcome(RunOutcome::State::Crashed, 9), false},
    {"a dialer that cannot start ends the queue", Outcome(RunOutcome::State::NotStarted), false},
};

class RunEnd : public QueueTest, public testing::WithParamInterface<RunEndCase> {};

}   // namespace

TEST_P(RunEnd, MovesTheQueueOnOrEndsIt) {
    Tag({"/s/a.ini", "/s/b.ini"});
    queue_.Start();
    End(GetParam().outcome);
    if (GetParam().goesOn) {
        EXPECT_EQ(dialled_, QStringList({"/s/a.ini", "/s/b.ini"}));
        EXPECT_EQ(queue_.Now(), DialQueue::State::Dialling);
        EXPECT_TRUE(ends_.empty());
    } else {
        EXPECT_EQ(dialled_, QStringList({"/s/a.ini"}));
        EXPECT_FALSE(queue_.Running());
        EXPECT_EQ(ends_, std::vector<DialQueue::End>{DialQueue::End::Halted});
        EXPECT_EQ(endedAt_, "/s/a.ini");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RunEnd, testing::ValuesIn(RUN_END_CASES), CaseName<RunEndCase>);

TEST_F(QueueTest, GoesRoundAgainForItsRoundsAndThenEnds) {
    Tag({"/s/a.ini", "/s/b.ini"});
    queue_.Start();
    for (int dials = 0; dials < 2 * DialQueue::ROUNDS && queue_.Running(); ++dials) End(FAILED);
    QStringList expected;
    for (int round = 0; round < DialQueue::ROUNDS; ++round)
        expected << "/s/a.ini"
                 << "/s/b.ini";
    EXPECT_EQ(dialled_, expected);
    EXPECT_FALSE(queue_.Running());
    EXPECT_EQ(ends_, std::vector<DialQueue::End>{DialQueue::End::Exhausted});
    EXPECT_EQ(queue_.Round(), DialQueue::ROUNDS);
}

TEST_F(QueueTest, TheFirstCallEndsTheQueueAndItsDialerGoesOn) {
    Tag({"/s/busy.ini", "/s/answers.ini", "/s/never.ini"});
    queue_.Start();
    End(FAILED);
    queue_.CallStands(QStringLiteral("/s/answers.ini"));
    EXPECT_EQ(ends_, std::vector<DialQueue::End>{DialQueue::End::Connected});
    EXPECT_EQ(endedAt_, "/s/answers.ini");
    // Neither Stop nor the call's end afterwards touches it, or dials on.
    queue_.Stop();
    End(Outcome(RunOutcome::State::Ended));
    EXPECT_TRUE(quit_.isEmpty());
    EXPECT_EQ(dialled_, QStringList({"/s/busy.ini", "/s/answers.ini"}));
    EXPECT_EQ(ends_.size(), 1u);
}

TEST_F(QueueTest, AStandingCallOfAnotherRunIsNotTheQueues) {
    Tag({"/s/a.ini"});
    queue_.Start();
    queue_.CallStands(QStringLiteral("/s/dialled-alone.ini"));
    EXPECT_EQ(queue_.Now(), DialQueue::State::Dialling);
    EXPECT_TRUE(ends_.empty());
}

TEST_F(QueueTest, StopQuitsTheRunningDialerAndStartsNoOther) {
    Tag({"/s/a.ini", "/s/b.ini"});
    queue_.Start();
    queue_.Stop();
    EXPECT_EQ(quit_, QStringList({"/s/a.ini"}));
    EXPECT_EQ(ends_, std::vector<DialQueue::End>{DialQueue::End::Stopped});
    // The dialer ends on its Quit, with a failure or not: nothing follows.
    End(FAILED);
    EXPECT_EQ(dialled_, QStringList({"/s/a.ini"}));
    EXPECT_FALSE(queue_.Running());
}

TEST_F(QueueTest, AnEntryWhosePortARunHoldsWaitsForItAndIsDialledThen) {
    Tag({"/s/a.ini"}, QStringLiteral("COM2"));
    held_.insert(QStringLiteral("COM2"));
    queue_.Start();
    EXPECT_EQ(queue_.Now(), DialQueue::State::Waiting);
    EXPECT_EQ(queue_.Current(), "/s/a.ini");
    EXPECT_TRUE(dialled_.isEmpty());
    // A run on another port ends: COM2 is still held.
    queue_.RunEnded(QStringLiteral("/s/other-port.ini"), FAILED);
    EXPECT_TRUE(dialled_.isEmpty());
    held_.clear();
    queue_.RunEnded(QStringLiteral("/s/held-it.ini"), Outcome(RunOutcome::State::Ended));
    EXPECT_EQ(dialled_, QStringList({"/s/a.ini"}));
    // Stop while waiting quits nothing.
    held_.insert(QStringLiteral("COM2"));
    End(FAILED);
    EXPECT_EQ(queue_.Now(), DialQueue::State::Waiting);
    queue_.Stop();
    EXPECT_TRUE(quit_.isEmpty());
    EXPECT_EQ(ends_, std::vector<DialQueue::End>{DialQueue::End::Stopped});
}

TEST_F(QueueTest, PlacesFollowTheTaggingAndTheRunningEntryUntaggedHandsOnToTheNext) {
    Tag({"/s/a.ini", "/s/b.ini", "/s/c.ini"});
    EXPECT_TRUE(queue_.Toggle(QStringLiteral("/s/d.ini")));
    EXPECT_FALSE(queue_.Toggle(QStringLiteral("/s/a.ini")));
    EXPECT_EQ(queue_.PlaceOf(QStringLiteral("/s/b.ini")), 1);
    EXPECT_EQ(queue_.PlaceOf(QStringLiteral("/s/d.ini")), 3);
    EXPECT_EQ(queue_.PlaceOf(QStringLiteral("/s/a.ini")), 0);
    ports_.insert(QStringLiteral("/s/d.ini"), QStringLiteral("COM1"));
    queue_.Start();   // b
    queue_.Untag(QStringLiteral("/s/b.ini"));
    EXPECT_EQ(queue_.Now(), DialQueue::State::Dialling);
    End(FAILED);   // c, the next after b
    queue_.Tag(QStringLiteral("/s/a.ini"));
    End(FAILED);   // d
    End(FAILED);   // a, tagged while the queue ran
    EXPECT_EQ(dialled_, QStringList({"/s/b.ini", "/s/c.ini", "/s/d.ini", "/s/a.ini"}));
}

TEST_F(QueueTest, AnEntryThatCannotBeDialledIsPassedAndNoneAtAllEndsTheQueue) {
    Tag({"/s/a.ini", "/s/gone.ini", "/s/b.ini"});
    ports_.remove(QStringLiteral("/s/gone.ini"));
    queue_.Start();
    End(FAILED);
    EXPECT_EQ(dialled_, QStringList({"/s/a.ini", "/s/b.ini"}));
    ports_.clear();
    End(FAILED);
    EXPECT_FALSE(queue_.Running());
    EXPECT_EQ(ends_, std::vector<DialQueue::End>{DialQueue::End::Exhausted});
}

TEST_F(QueueTest, ADialerThatCannotStartEndsTheQueueBeforeTheNextIsAskedFor) {
    startable_ = false;
    Tag({"/s/a.ini", "/s/b.ini"});
    queue_.Start();
    EXPECT_EQ(dialled_, QStringList({"/s/a.ini"}));
    EXPECT_EQ(ends_, std::vector<DialQueue::End>{DialQueue::End::Halted});
    EXPECT_FALSE(queue_.Running());
}
