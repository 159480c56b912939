// The call told to the user's other programs: marked on the device of the open port from
// CallStandsOn, through the close of the hand-over and the open of the hang-up, until
// CallEnded; a port that is not open marks nothing, and an end without a mark is nothing.
#include "platform/standing_call.h"
#include "platform/comm.h"
#include "tests/contract/driver.h"

using namespace contract;

namespace {

using StandingCall = ContractTest;

TEST_F(StandingCall, MarkedFromTheCallThroughTheHandOverUntilItHasEnded) {
    const std::string port = AttachPeer();
    CallEnded();
    EXPECT_FALSE(CallMarkedOnPeersPort());
    int16_t id = OpenComm(port.c_str(), 8192, 1024);
    ASSERT_GE(id, 0);
    EXPECT_FALSE(CallMarkedOnPeersPort());
    CallStandsOn(id);
    EXPECT_TRUE(CallMarkedOnPeersPort());
    // The hand-over lets the port go; the call stands.
    ASSERT_EQ(CloseComm(id), 0);
    EXPECT_TRUE(CallMarkedOnPeersPort());
    id = OpenComm(port.c_str(), 8192, 1024);
    ASSERT_GE(id, 0);
    ASSERT_EQ(CloseComm(id), 0);
    EXPECT_TRUE(CallMarkedOnPeersPort());
    CallEnded();
    EXPECT_FALSE(CallMarkedOnPeersPort());
}

TEST_F(StandingCall, APortThatIsNotOpenMarksNothing) {
    AttachPeer();
    CallStandsOn(5);
    EXPECT_FALSE(CallMarkedOnPeersPort());
}

}   // namespace
