# The question before another program's .ini is opened through --choose, on Qt's
# offscreen platform.
add_executable(session_chooser_test ${CMAKE_CURRENT_LIST_DIR}/session_chooser_test.cpp)
target_link_libraries(session_chooser_test PRIVATE velmora_session_chooser GTest::gtest
  velmora_qt_test_main)
target_compile_definitions(session_chooser_test PRIVATE
  MODEMSIM_EXAMPLE_INI="${PROJECT_SOURCE_DIR}/examples/modemsim.ini")
gtest_discover_tests(session_chooser_test NO_PRETTY_VALUES)
