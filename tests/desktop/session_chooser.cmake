# The question before another program's .ini is opened through --choose, on Qt's
# offscreen platform. The chooser belongs to the program's entry point, so its source is
# built in here.
add_executable(session_chooser_test ${CMAKE_CURRENT_LIST_DIR}/session_chooser_test.cpp
  ${PROJECT_SOURCE_DIR}/platform/desktop/session_chooser.cpp)
target_link_libraries(session_chooser_test PRIVATE velmora_platform_desktop GTest::gtest
  velmora_qt_test_main)
gtest_discover_tests(session_chooser_test)
