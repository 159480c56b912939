# The dialogue trace (masking, field changes, session-file writes, a stuck trace file)
# and the reasons on standard error, each case in a forked child.
add_executable(trace_test ${CMAKE_CURRENT_LIST_DIR}/trace_test.cpp)
target_link_libraries(trace_test PRIVATE velmora_platform_common GTest::gtest_main)
gtest_discover_tests(trace_test NO_PRETTY_VALUES)
