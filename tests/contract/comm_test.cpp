// The communications services both builds keep: a port opened by name and given its
// settings, bytes both ways through the queues, the errors of a port that is not open,
// one opener at a time, a full input queue that loses nothing, a write that gives up
// on a line that takes nothing and discards what has not left, and a line that goes away.
#include <cstring>
#include <string>

#include "platform/comm.h"
#include "tests/contract/driver.h"

using namespace contract;

namespace {

DCB Settings(int16_t id) {
    DCB dcb{};
    dcb.Id = static_cast<BYTE>(id);
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = 1;
    return dcb;
}

UINT InQueue(int16_t id) {
    COMSTAT stat{};
    GetCommError(id, &stat);
    return stat.cbInQue;
}

// Everything the port's input queue holds now.
std::string ReadAll(int16_t id) {
    std::string got;
    char buffer[64];
    int16_t n;
    while ((n = ReadComm(id, buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<size_t>(n));
    return got;
}

// What arrives within a bound that only stops a hang.
std::string Collect(int16_t id, size_t want) {
    std::string got;
    for (int i = 0; i < 200 && got.size() < want; ++i) {
        LetTimePass(10);
        got += ReadAll(id);
    }
    return got;
}

std::string PeerCollect(size_t want) {
    std::string got;
    for (int i = 0; i < 200 && got.size() < want; ++i) {
        LetTimePass(10);
        got += PeerReceived();
    }
    return got;
}

using Comm = ContractTest;

// The messages to the user name an open port as the user knows it, with its rate.
TEST_F(Comm, OpenPortHasALabelAndTheRateItWasSetTo) {
    const std::string name = AttachPeer();
    const int16_t id = OpenComm((name + ":").c_str(), 1024, 256);
    ASSERT_GE(id, 0);
    char label[40] = "x";
    EXPECT_EQ(GetCommRate(id), 0);   // no settings yet
    DCB dcb = Settings(id);
    dcb.BaudRate = 49664;   // what 115200 leaves in 16 bits
    ASSERT_EQ(SetCommState(&dcb), 0);
    EXPECT_EQ(GetCommRate(id), 115200);
    const int16_t n = GetCommLabel(id, label, sizeof label);
    EXPECT_EQ(n, static_cast<int16_t>(std::strlen(label)));
    // "COM7", and on the desktop the device after it: "COM7 (/dev/pts/3)".
    EXPECT_EQ(std::string(label).substr(0, name.size()), name) << label;
    EXPECT_TRUE(n == static_cast<int16_t>(name.size()) || label[name.size()] == ' ') << label;
    char cut[3];
    EXPECT_EQ(GetCommLabel(id, cut, sizeof cut), 2);
    EXPECT_EQ(std::string(cut), name.substr(0, 2));
    EXPECT_EQ(CloseComm(id), 0);
    EXPECT_EQ(GetCommLabel(id, label, sizeof label), 0);
    EXPECT_STREQ(label, "");
    EXPECT_EQ(GetCommRate(id), 0);
}

TEST_F(Comm, PortCarriesBytesBothWaysUntilClosed) {
    const std::string name = AttachPeer();
    const int16_t id = OpenComm(name.c_str(), 1024, 256);
    ASSERT_GE(id, 0);
    ASSERT_LT(id, 16);
    DCB dcb = Settings(id);
    EXPECT_EQ(SetCommState(&dcb), 0);

    EXPECT_EQ(WriteComm(id, "ATZ\r\n", 5), 5);
    EXPECT_EQ(PeerCollect(5), "ATZ\r\n");

    EXPECT_EQ(ReadAll(id), "");   // nothing waits, and nothing waits for it
    PeerSend("\r\nOK\r\n");
    for (int i = 0; i < 200 && InQueue(id) < 6; ++i) LetTimePass(10);
    EXPECT_EQ(InQueue(id), 6);
    char one = 0;
    EXPECT_EQ(ReadComm(id, &one, 1), 1);
    EXPECT_EQ(one, '\r');
    EXPECT_EQ(InQueue(id), 5);
    EXPECT_EQ(ReadAll(id), "\nOK\r\n");
    EXPECT_EQ(GetCommError(id, nullptr), 0);

    EXPECT_EQ(CloseComm(id), 0);
    // A port that is not open answers every call with an error at once.
    char buffer[4];
    EXPECT_LT(ReadComm(id, buffer, sizeof buffer), 0);
    EXPECT_LT(WriteComm(id, "AT\r", 3), 0);
    EXPECT_NE(SetCommState(&dcb), 0);
    COMSTAT stat{};
    EXPECT_EQ(static_cast<UINT>(GetCommError(id, &stat)), CE_MODE);
    EXPECT_LT(CloseComm(id), 0);
    for (int16_t none : {int16_t{-1}, int16_t{16}, int16_t{0x7FFF}}) {
        SCOPED_TRACE(none);
        EXPECT_LT(ReadComm(none, buffer, sizeof buffer), 0);
        EXPECT_LT(WriteComm(none, "AT\r", 3), 0);
        EXPECT_EQ(static_cast<UINT>(GetCommError(none, &stat)), CE_MODE);
    }
}

// A port that cannot be opened and a port that refuses its settings end alike: the
// error's low byte names no open port.
TEST_F(Comm, PortThatCannotBeOpenedNamesNoPort) {
    const std::string name = AttachPeer();
    struct Row {
        const char* what;
        const char* name;
        UINT inQueue, outQueue;
    };
    const Row rows[] = {
        {"no such port", "nosuchport", 1024, 256},
        {"no name", nullptr, 1024, 256},
        {"no input queue", name.c_str(), 0, 256},
        {"no output queue", name.c_str(), 1024, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const int16_t id = OpenComm(row.name, row.inQueue, row.outQueue);
        ASSERT_LT(id, 0);
        EXPECT_GE(id & 0xFF, 0xF0);
        DCB dcb = Settings(static_cast<int16_t>(id & 0xFF));
        EXPECT_NE(SetCommState(&dcb), 0);
    }
    // None of them took the port.
    const int16_t id = OpenComm(name.c_str(), 1024, 256);
    EXPECT_GE(id, 0);
    EXPECT_EQ(CloseComm(id), 0);
}

TEST_F(Comm, SettingsOutOfRangeAreRefused) {
    const std::string name = AttachPeer();
    const int16_t id = OpenComm(name.c_str(), 1024, 256);
    ASSERT_GE(id, 0);
    struct Row {
        const char* what;
        void (*change)(DCB&);
        int16_t error;   // 0: any error
    };
    const Row rows[] = {
        {"4 data bits", [](DCB& d) { d.ByteSize = 4; }, IE_BYTESIZE},
        {"9 data bits", [](DCB& d) { d.ByteSize = 9; }, IE_BYTESIZE},
        {"parity code 5", [](DCB& d) { d.Parity = 5; }, 0},
        {"stop bits code 3", [](DCB& d) { d.StopBits = 3; }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DCB dcb = Settings(id);
        row.change(dcb);
        const int16_t error = SetCommState(&dcb);
        if (row.error != 0)
            EXPECT_EQ(error, row.error);
        else
            EXPECT_LT(error, 0);
    }
    DCB good = Settings(id);
    EXPECT_EQ(SetCommState(&good), 0);
}

TEST_F(Comm, PortHasOneOpenerAtATime) {
    const std::string name = AttachPeer();
    const int16_t id = OpenComm(name.c_str(), 1024, 256);
    ASSERT_GE(id, 0);
    const int16_t second = OpenComm(name.c_str(), 1024, 256);
    EXPECT_LT(second, 0);
    EXPECT_GE(second & 0xFF, 0xF0);
    // The refused open leaves the first one working.
    EXPECT_EQ(WriteComm(id, "AT\r", 3), 3);
    EXPECT_EQ(PeerCollect(3), "AT\r");
    EXPECT_EQ(CloseComm(id), 0);
    const int16_t again = OpenComm(name.c_str(), 1024, 256);
    EXPECT_GE(again, 0);
    EXPECT_EQ(CloseComm(again), 0);
}

// A port that this program has let go can be asked whether another program holds it, with
// what keeps the open off it.
TEST_F(Comm, HolderOfAPortLetGoIsTold) {
    const std::string name = AttachPeer();
    char holder[64] = "x";
    EXPECT_EQ(GetCommHolder(name.c_str(), holder, sizeof holder), 0);
    EXPECT_STREQ(holder, "");
    // Asking takes nothing: the port opens as before.
    const int16_t id = OpenComm(name.c_str(), 1024, 256);
    ASSERT_GE(id, 0);
    EXPECT_EQ(CloseComm(id), 0);
    PortHeldElsewhere();
    EXPECT_EQ(GetCommHolder(name.c_str(), holder, sizeof holder), 1);
    EXPECT_STRNE(holder, "");
    EXPECT_LT(OpenComm(name.c_str(), 1024, 256), 0);
    EXPECT_EQ(GetCommHolder("COM-NONE", holder, sizeof holder), 0);
}

// A full input queue takes no more, and what did not fit follows once the program reads.
TEST_F(Comm, FullInputQueueLosesNothing) {
    const std::string name = AttachPeer();
    const int16_t id = OpenComm(name.c_str(), 16, 256);
    ASSERT_GE(id, 0);
    DCB dcb = Settings(id);
    ASSERT_EQ(SetCommState(&dcb), 0);
    std::string sent;
    for (int i = 0; i < 100; ++i) sent += static_cast<char>('0' + i % 75);
    PeerSend(sent);
    for (int i = 0; i < 200 && InQueue(id) < 16; ++i) LetTimePass(10);
    LetTimePass(50);
    EXPECT_EQ(InQueue(id), 16);
    EXPECT_EQ(Collect(id, sent.size()), sent);
}

// A port with a 64-byte output queue, set up, whose peer has stopped reading; -1 when the
// port could not be set up.
int16_t OpenToAPeerThatStopsReading() {
    const std::string name = AttachPeer();
    const int16_t id = OpenComm(name.c_str(), 1024, 64);
    DCB dcb = Settings(id);
    if (id < 0 || SetCommState(&dcb) != 0) return -1;
    PeerStopsReading();
    return id;
}

// A peer that takes nothing: the output queue fills, and a write to the full queue gives
// up within the stall with fewer bytes accepted than offered.
TEST_F(Comm, WriteToALineThatTakesNothingGivesUpWithinTheStall) {
    const int16_t id = OpenToAPeerThatStopsReading();
    ASSERT_GE(id, 0);
    const std::string block(64, 'x');
    int16_t accepted = 64;
    int64_t took = 0;
    for (int i = 0; i < 100000 && accepted == 64; ++i) {
        const int64_t before = NowMs();
        accepted = WriteComm(id, block.data(), 64);
        took = NowMs() - before;
    }
    EXPECT_GE(accepted, 0);
    EXPECT_LT(accepted, 64);
    EXPECT_LE(took, COMM_WRITE_STALL_MS + LatenessMs());
    // Closing a port with a stuck line ends too.
    EXPECT_EQ(CloseComm(id), 0);
}

UINT OutQueue(int16_t id) {
    COMSTAT stat{};
    GetCommError(id, &stat);
    return stat.cbOutQue;
}

// A write that gives up throws away what has not left: nothing stays queued, and once the
// line is back what arrives is a part of what was accepted (what had left before the
// give-up), then the next write alone. Before, the queued rest of a cut text went out
// after the give-up and the next line was joined to it.
TEST_F(Comm, WriteThatGivesUpDiscardsWhatHasNotLeft) {
    const int16_t id = OpenToAPeerThatStopsReading();
    ASSERT_GE(id, 0);
    std::string accepted;
    int16_t result = 1;
    for (int i = 0; i < 100000 && result > 0; ++i) {
        const std::string block(40, static_cast<char>('a' + i % 26));
        result = WriteComm(id, block.data(), static_cast<int16_t>(block.size()));
        ASSERT_GE(result, 0);
        accepted.append(block, 0, static_cast<size_t>(result));
    }
    ASSERT_EQ(result, 0);
    EXPECT_EQ(OutQueue(id), 0u);

    PeerReadsAgain();
    std::string got = PeerCollect(accepted.size());
    EXPECT_LE(got.size(), accepted.size());
    EXPECT_TRUE(accepted.compare(0, got.size(), got) == 0)
        << "what arrived is no part of what was accepted (" << got.size() << " bytes)";
    int16_t sent = 0;
    for (int i = 0; i < 200 && sent == 0; ++i) {   // once the device takes bytes again
        sent = WriteComm(id, "ATH\r\n", 5);
        if (sent == 0) LetTimePass(10);
    }
    EXPECT_EQ(sent, 5);
    EXPECT_EQ(PeerCollect(5), "ATH\r\n");
    EXPECT_EQ(CloseComm(id), 0);
}

// An unplugged adapter: the error is reported once, writes fail, and the port still
// closes.
TEST_F(Comm, LineThatGoesAwayIsReportedOnce) {
    const std::string name = AttachPeer();
    const int16_t id = OpenComm(name.c_str(), 1024, 256);
    ASSERT_GE(id, 0);
    DCB dcb = Settings(id);
    ASSERT_EQ(SetCommState(&dcb), 0);
    PeerGoesAway();
    UINT errors = 0;
    for (int i = 0; i < 200 && errors == 0; ++i) {
        LetTimePass(10);
        errors = static_cast<UINT>(GetCommError(id, nullptr));
    }
    EXPECT_TRUE(errors & CE_IOE);
    EXPECT_EQ(GetCommError(id, nullptr), 0);
    EXPECT_EQ(WriteComm(id, "ATH\r", 4), -4);   // every byte accounted for, as an error
    char buffer[4];
    EXPECT_LE(ReadComm(id, buffer, sizeof buffer), 0);
    EXPECT_EQ(CloseComm(id), 0);
}

// The program ends a call whose line has gone on what GetCommLineGone says, and names
// why: it holds from the moment the device reports it until the close, whoever fetched
// the pending error in between, and says nothing while the line stands.
TEST_F(Comm, LineGoneIsSaidWithWhyUntilTheClose) {
    const std::string name = AttachPeer();
    const int16_t id = OpenComm(name.c_str(), 1024, 256);
    ASSERT_GE(id, 0);
    DCB dcb = Settings(id);
    ASSERT_EQ(SetCommState(&dcb), 0);
    char why[80] = "x";
    EXPECT_EQ(GetCommLineGone(id, why, sizeof why), LINE_STANDS);
    EXPECT_STREQ(why, "");

    PeerGoesAway();
    int16_t gone = LINE_STANDS;
    for (int i = 0; i < 200 && gone == LINE_STANDS; ++i) {
        LetTimePass(10);
        gone = GetCommLineGone(id, why, sizeof why);
    }
    EXPECT_EQ(gone, LINE_HUNG_UP) << why;
    EXPECT_STREQ(why, "the device reported a hang-up");
    GetCommError(id, nullptr);   // the pending error, fetched once, takes nothing of it
    EXPECT_EQ(GetCommLineGone(id, nullptr, 0), LINE_HUNG_UP);
    char cut[5];
    EXPECT_EQ(GetCommLineGone(id, cut, sizeof cut), LINE_HUNG_UP);
    EXPECT_STREQ(cut, "the ");
    EXPECT_EQ(GetCommModemStatus(id), -1);   // a device that is gone has no lines to read

    EXPECT_EQ(CloseComm(id), 0);
    EXPECT_EQ(GetCommLineGone(id, why, sizeof why), LINE_STANDS);
    EXPECT_STREQ(why, "");
}

// A port without modem lines (a pseudo-terminal; a simulated port unless a test gives it
// some) has no status to read, and neither has an identifier that is not open.
TEST_F(Comm, PortWithoutModemLinesHasNoStatus) {
    const std::string name = AttachPeer();
    const int16_t id = OpenComm(name.c_str(), 1024, 256);
    ASSERT_GE(id, 0);
    DCB dcb = Settings(id);
    ASSERT_EQ(SetCommState(&dcb), 0);
    EXPECT_EQ(GetCommModemStatus(id), -1);
    EXPECT_EQ(CloseComm(id), 0);
    EXPECT_EQ(GetCommModemStatus(id), -1);
    EXPECT_EQ(GetCommModemStatus(-1), -1);
}

}   // namespace
