// Telling the desktop: a notification reaches the session's notification service under
// the program's name and icon, its body read as the plain text it is; and telling never
// waits, also when there is nobody to tell.
#include "platform/notify.h"
#include "tests/contract/driver.h"

using namespace contract;

namespace {

using Notify = ContractTest;

TEST_F(Notify, ReachesTheServiceUnderTheProgramsNameAndIcon) {
    ProvideNotificationService();
    NotifyUser("Velmora Dialer", "gave up after 3 dials: BUSY");
    const std::vector<Notification> shown = NotificationsShown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].appName, "Velmora Dialer");
    EXPECT_EQ(shown[0].icon, "velmora-dialer");
    EXPECT_EQ(shown[0].summary, "Velmora Dialer");
    EXPECT_EQ(shown[0].body, "gave up after 3 dials: BUSY");
}

TEST_F(Notify, BodyIsShownAsWrittenWhereTheServiceReadsMarkup) {
    // A path or a host's text with "<" or "&" in it, which a markup reader would eat.
    ProvideNotificationService();
    const char* bodies[] = {"session file /tmp/<b>x</b>.ini: is a directory",
                            "login step 1: \"R&D <login>\" &amp;", "Ünïcode — 100 %"};
    for (const char* body : bodies) NotifyUser("Velmora Dialer", body);
    const std::vector<Notification> shown = NotificationsShown(3);
    ASSERT_EQ(shown.size(), 3u);
    for (size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(bodies[i]);
        EXPECT_EQ(shown[i].body, bodies[i]);
    }
}

TEST_F(Notify, WithNobodyToTellTheCallReturnsAtOnceAndAServiceLaterIsTold) {
    const int64_t start = NowMs();
    for (int i = 0; i < 20; ++i) NotifyUser("Velmora Dialer", "no answer from the modem");
    EXPECT_LE(NowMs() - start, 100 + LatenessMs());
    // A service that comes during the run is told what comes after it.
    ProvideNotificationService();
    NotifyUser("Velmora Dialer", "gave up after 1 dial: BUSY");
    const std::vector<Notification> shown = NotificationsShown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].body, "gave up after 1 dial: BUSY");
}

}   // namespace
