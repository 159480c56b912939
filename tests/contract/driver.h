// What a contract test needs from a build beyond the platform headers: how to let time
// pass, how to act as the user and as the device on the other end of a port, and what
// the build cannot do. Each build of the services supplies one (driver_desktop.cpp,
// driver_sim.cpp); the suites are the same source for both.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace contract {

// ---- what a build cannot do, in one table per driver
enum class Ability {
    TellMissingProgram,   // WinExec of a program that is not on PATH
};
// Why this build cannot do it; nullptr when it can. Asked before main, while the tests
// are registered (CONTRACT_TEST_F).
const char* CannotDo(Ability ability);

// ---- each test
void StartTest();    // a fresh scene: no ports, no peers, time from 0
void FinishTest();   // closes what the test left open

// ---- time
int64_t NowMs();   // the build's time since StartTest
// How late the build may deliver a timer or an action (0 in virtual time).
int64_t LatenessMs();
// Runs the action after ms of the build's time, from whatever modal loop is running.
void After(int64_t ms, std::function<void()> action);
// Lets ms pass outside any dialog, handling what falls due meanwhile.
void LetTimePass(int64_t ms);

// ---- the user
void PressButton(HWND dialog, int id);
void PressEnter(HWND dialog);
void PressEscape(HWND dialog);
void TypeText(HWND dialog, int id, const std::string& text);
void RequestClose(HWND dialog);   // the desktop's close request
std::string ShownText(HWND dialog, int id);
std::string ShownTitle(HWND dialog);
std::string AccessibleName(HWND dialog, int id);   // what a screen reader names the control
bool TakesInput(HWND dialog);                      // false while disabled
bool MessageBoxOpen();
std::string MessageBoxText();   // of the innermost open box
std::string MessageBoxCaption();
std::string MessageBoxReason();   // what the innermost open box shows below its text
void DismissMessageBox();         // presses its OK

// ---- the device on the other end of a port
std::string AttachPeer();   // a fresh port's name, with a peer on its line
void PeerSend(const std::string& bytes);
std::string PeerReceived();   // what arrived at the peer since the last call
void PeerStopsReading();      // from now on the peer takes nothing from the line
void PeerReadsAgain();        // and from now on it takes everything again
void PeerGoesAway();
// Another program holds the peer's port (its flock, on the desktop) until the test ends.
void PortHeldElsewhere();

// ---- what the user's other programs are told
// Whether a call is marked as standing on the peer's port (platform/standing_call.h).
bool CallMarkedOnPeersPort();

// ---- the date
int16_t ExpectedDayOfMonth();   // what TodayDayOfMonth must answer now

// ---- programs
const char* StartableProgram();   // a command line that starts a program
const char* BriefProgram();       // one that starts a program that ends within a second
void AwaitProgramsEnd();          // until the programs started so far have ended

// ---- the desktop's notifications
struct Notification {
    std::string appName;
    std::string icon;
    std::string summary;
    std::string body;   // as the user reads it
};
// From now on the session has a notification service that reads markup in the body;
// until then it has none.
void ProvideNotificationService();
// What the service has shown since ProvideNotificationService, once it has shown at least
// `count` (or after a few seconds of waiting for them).
std::vector<Notification> NotificationsShown(size_t count);

}   // namespace contract

// A contract test that only the builds able to do `ability` have: a build whose driver
// names the ability in its CANNOT_DO table does not register the test at all, so it is
// neither run nor reported as skipped there, and a skip always means something.
#define CONTRACT_TEST_F(fixture, name, ability)                                                   \
    class fixture##_##name##_Contract : public fixture {                                          \
    public:                                                                                       \
        void TestBody() override;                                                                 \
    };                                                                                            \
    [[maybe_unused]] const bool fixture##_##name##_registered =                                   \
        contract::RegisterIfAble(contract::Ability::ability, #fixture, #name, __FILE__, __LINE__, \
                                 []() -> fixture* { return new fixture##_##name##_Contract; });   \
    void fixture##_##name##_Contract::TestBody()

namespace contract {

// Registers the test made by factory unless the build cannot do ability. It runs while the
// tests are registered, before main: CannotDo reads only the driver's constant table.
template <class Factory>
bool RegisterIfAble(Ability ability, const char* suite, const char* name, const char* file,
                    int line, Factory factory) {
    if (CannotDo(ability) != nullptr) return false;
    testing::RegisterTest(suite, name, nullptr, nullptr, file, line, factory);
    return true;
}

}   // namespace contract

// Every suite's fixture: a fresh scene per test.
class ContractTest : public testing::Test {
protected:
    void SetUp() override { contract::StartTest(); }
    void TearDown() override { contract::FinishTest(); }
};
