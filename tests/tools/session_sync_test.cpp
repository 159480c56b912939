// The directory's list in step with the files on disk, without its window: a sessions
// folder of the test's own, changed as the dialer, an editor and a user change it, and
// the rows that follow.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <ostream>

#include "tests/common/xdg_home.h"
#include "tools/directory/directory_state.h"
#include "tools/directory/native_names.h"
#include "tools/directory/session_copy.h"
#include "tools/directory/session_list_model.h"
#include "tools/directory/session_sync.h"

namespace {

constexpr int WAIT_MS = 5000;

QString Session(const char* name) {
    return directory::SessionsFolder() + QLatin1Char('/') + QLatin1String(name);
}

void Write(const QString& path, const char* host) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray("[Host]\nName=") + host + "\n");
}

// A sessions folder of first.ini ("First host") and second.ini ("Second host"), listed and
// read by a SessionSync.
class SyncedFolder : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(directory::MakeSessionsFolder());
        Write(Session("first.ini"), "First host");
        Write(Session("second.ini"), "Second host");
        Start();
        WaitForHosts({"First host", "Second host"});
    }
    void TearDown() override { sync_.reset(); }

    // A directory started afresh, on the state kept by the last one.
    void Start() {
        reads_.reset();
        sync_.reset();
        model_ = std::make_unique<SessionListModel>();
        sync_ = std::make_unique<SessionSync>(model_.get());
        reads_ = std::make_unique<QSignalSpy>(sync_.get(), &SessionSync::Read);
        sync_->Refresh();
    }

    // The hosts of the rows, in the rows' order, as far as they have been read.
    QStringList Hosts() const {
        QStringList hosts;
        for (int row = 0; row < model_->rowCount(); ++row) {
            const auto summary = model_->SummaryOf(model_->PathAt(row));
            hosts << (summary ? summary->name : QStringLiteral("(unread)"));
        }
        return hosts;
    }
    void WaitForHosts(const QStringList& wanted) {
        const bool shown = QTest::qWaitFor([&] { return Hosts() == wanted; }, WAIT_MS);
        EXPECT_TRUE(shown) << Hosts().join(", ").toStdString();
    }
    // How many times path has been read since the directory started.
    int ReadsOf(const QString& path) const {
        int n = 0;
        for (const QList<QVariant>& signal : *reads_)
            n += static_cast<int>(signal.at(0).toStringList().count(path));
        return n;
    }

    XdgHome home_;
    std::unique_ptr<SessionListModel> model_;
    std::unique_ptr<SessionSync> sync_;
    std::unique_ptr<QSignalSpy> reads_;
};

// A change on disk and the rows that follow it.
struct DiskCase {
    const char* name;
    std::function<void()> change;
    QStringList hosts;
};

const DiskCase DISK_CASES[] = {
    {"Renamed",
     [] { ASSERT_TRUE(QFile::rename(Session("first.ini"), Session("third.ini"))); },
     {"Second host", "First host"}},
    {"ReplacedByARenameAsTheDialerWrites",
     [] {
         Write(Session(".first.ini.new"), "First again");
         ASSERT_EQ(std::rename(QFile::encodeName(Session(".first.ini.new")).constData(),
                               QFile::encodeName(Session("first.ini")).constData()),
                   0);
     },
     {"First again", "Second host"}},
    {"WrittenInPlaceAsAnEditorWrites",
     [] { Write(Session("second.ini"), "Second in place"); },
     {"First host", "Second in place"}},
    {"New",
     [] { Write(Session("new.ini"), "New host"); },
     {"First host", "Second host", "New host"}},
    {"Removed", [] { ASSERT_TRUE(QFile::remove(Session("first.ini"))); }, {"Second host"}},
};

// A case is named by its name alone, in the test's name too (never by its bytes).
void PrintTo(const DiskCase& c, std::ostream* out) { *out << c.name; }

class DiskChange : public SyncedFolder, public testing::WithParamInterface<DiskCase> {};

}   // namespace

TEST_P(DiskChange, TheRowsFollow) {
    GetParam().change();
    WaitForHosts(GetParam().hosts);
}

TEST_F(SyncedFolder, ASessionsFolderMovedAwayIsMadeAgainAndFollowed) {
    // Its files go with it, and no file of it is said to go.
    ASSERT_TRUE(QDir().rename(directory::SessionsFolder(), directory::SessionsFolder() + ".old"));
    WaitForHosts({});
    ASSERT_TRUE(QFileInfo(directory::SessionsFolder()).isDir());
    Write(Session("later.ini"), "Later host");
    WaitForHosts({"Later host"});
}

TEST_F(SyncedFolder, WhatIsNoFileIsListedWithWhatItIs) {
    ASSERT_EQ(::mkfifo(QFile::encodeName(Session("pipe.ini")).constData(), 0600), 0);
    sync_->Refresh();
    WaitForHosts({"First host", "Second host", ""});
    EXPECT_EQ(model_->index(2, SessionListModel::LAST_RUN).data().toString().toStdString(),
              "The file cannot be read: it is a named pipe (FIFO), not a session file.");
}

INSTANTIATE_TEST_SUITE_P(Table, DiskChange, testing::ValuesIn(DISK_CASES),
                         [](const testing::TestParamInfo<DiskCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(SyncedFolder, ANewFileIsReadOnceAndAFileOnceForEachChange) {
    EXPECT_EQ(ReadsOf(Session("first.ini")), 1);
    // Made the way Duplicate makes it: written, then listed at once.
    Write(Session("copy.ini"), "Copy");
    sync_->Refresh();
    WaitForHosts({"First host", "Second host", "Copy"});
    // The folder's notices of its making and writing come after it was read.
    QTest::qWait(400);
    EXPECT_EQ(ReadsOf(Session("copy.ini")), 1);
    // A call's end: the dialer's writes and the run's end, seen as one change.
    Write(Session("first.ini"), "First called");
    RunOutcome ended;
    ended.state = RunOutcome::State::Ended;
    sync_->SetOutcome(Session("first.ini"), ended);
    WaitForHosts({"First called", "Second host", "Copy"});
    QTest::qWait(400);
    EXPECT_EQ(ReadsOf(Session("first.ini")), 2);
    EXPECT_EQ(ReadsOf(Session("second.ini")), 1);
}

TEST_F(SyncedFolder, ARunsEndReadsItsFileAgainAlsoWhenTheDialersWriteWasReadAlready) {
    // The dialer's close written and read before the run's end is seen: the run's history
    // takes its call time from a read after the end, so one follows all the same.
    const QString first = Session("first.ini");
    Write(first, "First called");
    WaitForHosts({"First called", "Second host"});
    QTest::qWait(300);
    ASSERT_EQ(ReadsOf(first), 2);
    RunOutcome ended;
    ended.state = RunOutcome::State::Ended;
    sync_->SetOutcome(first, ended);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ReadsOf(first) == 3; }, WAIT_MS));
    EXPECT_EQ(ReadsOf(Session("second.ini")), 1);
}

TEST_F(SyncedFolder, TheDialersLastSessionIsListedUntilRemovedFromTheList) {
    QTemporaryDir elsewhere;
    const QString opened = elsewhere.filePath(QStringLiteral("opened.ini"));
    Write(opened, "Opened host");
    ASSERT_TRUE(QDir().mkpath(directory::StateFolder()));
    QFile last(directory::StateFolder() + QStringLiteral("/last-session"));
    ASSERT_TRUE(last.open(QIODevice::WriteOnly));
    last.write(QFile::encodeName(opened) + "\n");
    last.close();
    sync_->Refresh();
    WaitForHosts({"First host", "Second host", "Opened host"});
    // Kept across a restart, as an added file.
    Start();
    WaitForHosts({"First host", "Second host", "Opened host"});
    // Removed from the list, it stays away while the dialer names no other file.
    sync_->Forget(opened);
    sync_->Refresh();
    Start();
    WaitForHosts({"First host", "Second host"});
    // A change to it is nothing to the list any more.
    Write(opened, "Opened again");
    QTest::qWait(300);
    EXPECT_EQ(Hosts(), QStringList({"First host", "Second host"}));
}

TEST_F(SyncedFolder, ARunShowsRunningThroughARefreshAndItsOutcomeIsKept) {
    const QString first = Session("first.ini");
    sync_->MarkRunning(first);
    EXPECT_TRUE(sync_->Running(first));
    sync_->ReadAgain();
    EXPECT_EQ(model_->OutcomeOf(first).state, RunOutcome::State::Running);
    RunOutcome failed;
    failed.state = RunOutcome::State::Failed;
    failed.exitStatus = 1;
    failed.reason = QStringLiteral("gave up after 2 dials: BUSY");
    failed.ended = QDateTime::currentDateTime();
    sync_->SetOutcome(first, failed);
    EXPECT_FALSE(sync_->Running(first));
    EXPECT_EQ(model_->OutcomeOf(first), failed);
    Start();
    WaitForHosts({"First host", "Second host"});
    EXPECT_EQ(model_->OutcomeOf(first).reason, failed.reason);
}

TEST_F(SyncedFolder, AFileWhoseNameIsNotTextIsListedEscapedAndReadFromItsOwnBytes) {
    // "café.ini" in Latin-1: no UTF-8 text, which Qt's own listing leaves out.
    const QByteArray folder = QFile::encodeName(directory::SessionsFolder());
    {
        const int fd = ::open((folder + "/caf\xE9.ini").constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const QByteArray text = "[Host]\nName=Latin host\n";
        ASSERT_EQ(::write(fd, text.constData(), static_cast<size_t>(text.size())), text.size());
        ::close(fd);
    }
    WaitForHosts({"First host", "Second host", "Latin host"});
    const QString shown = model_->PathAt(2);
    EXPECT_EQ(shown.toStdString(), (directory::SessionsFolder() + "/caf\\xE9.ini").toStdString());
    EXPECT_FALSE(directory::NameIsText(shown));
    EXPECT_TRUE(directory::NameIsText(model_->PathAt(0)));
    EXPECT_EQ(model_->index(2, SessionListModel::LAST_RUN).data().toString().toStdString(),
              "Its file's name is not UTF-8 text: rename the file, or duplicate it, to dial or "
              "edit it.");
    // Its copy, from its own bytes, has a name of text.
    QString why;
    const QString copy = directory::DuplicateSession(shown, &why);
    EXPECT_EQ(copy.toStdString(),
              (directory::SessionsFolder() + "/caf\\xE9 copy.ini").toStdString())
        << why.toStdString();
    EXPECT_TRUE(directory::NameIsText(copy));
    WaitForHosts({"First host", "Second host", "Latin host", "Latin host"});
    // Its changes are followed as any file's.
    const int fd = ::open((folder + "/caf\xE9.ini").constData(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    const QByteArray text = "[Host]\nName=Latin again\n";
    ASSERT_EQ(::write(fd, text.constData(), static_cast<size_t>(text.size())), text.size());
    ::close(fd);
    WaitForHosts({"First host", "Second host", "Latin again", "Latin host"});
}
