# The line double on a pseudo-terminal of the test's own, preloaded into the test.
add_executable(line_double_test ${CMAKE_CURRENT_LIST_DIR}/line_double_test.cpp)
target_link_libraries(line_double_test PRIVATE velmora_tree GTest::gtest_main)
add_dependencies(line_double_test velmora_linedouble)
gtest_discover_tests(line_double_test NO_PRETTY_VALUES
  PROPERTIES ENVIRONMENT "LD_PRELOAD=${VELMORA_LINEDOUBLE_PRELOAD}")
