# What only Qt shows of the desktop window services (the rest is the contract suites'),
# on Qt's offscreen platform, with the Qt tests' main (tests/common/qt_test_main.cpp).
# Leak detection stays on under the sanitizer build: Qt's and fontconfig's caches are not
# reported on the offscreen platform, and a dialog object left behind would be.
add_executable(windows_test ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp)
target_link_libraries(windows_test PRIVATE velmora_platform_desktop Qt6::Test velmora_qt_test_main)
gtest_discover_tests(windows_test NO_PRETTY_VALUES
  PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 120)
