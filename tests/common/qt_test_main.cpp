// The main of the tests that need a QApplication (the desktop window services, the
// contract suites on the desktop build, the typed password in memory), on Qt's offscreen
// platform unless the environment names another.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    // Headless also when started by hand from a desktop session.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    // Qt sees the test's name only, never an option of GoogleTest's. Qt keeps references
    // to both, hence static.
    static char name[] = "qt_test";
    static char* qtArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : name, nullptr};
    static int qtArgc = 1;
    QApplication application(qtArgc, qtArgv);
    return RUN_ALL_TESTS();
}
