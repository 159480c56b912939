# The mark of a standing call, in a runtime folder of the test's own.
add_executable(call_mark_test ${CMAKE_CURRENT_LIST_DIR}/call_mark_test.cpp)
target_link_libraries(call_mark_test PRIVATE velmora_platform_common util GTest::gtest_main)
gtest_discover_tests(call_mark_test NO_PRETTY_VALUES)
