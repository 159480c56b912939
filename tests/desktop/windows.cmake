# The desktop window services on Qt's offscreen platform, in one GoogleTest binary with
# its own main (it creates the QApplication). Leak detection stays on under the
# sanitizer build: Qt's and fontconfig's caches are not reported on the offscreen
# platform, and a dialog object left behind would be.
add_executable(windows_test ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp)
target_link_libraries(windows_test PRIVATE velmora_platform_desktop Qt6::Test GTest::gtest)
gtest_discover_tests(windows_test
  PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 120)
