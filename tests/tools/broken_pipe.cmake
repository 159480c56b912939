# The dialer, the probe and the checker with their output a pipe whose reader has gone.
add_executable(broken_pipe_test ${CMAKE_CURRENT_LIST_DIR}/broken_pipe_test.cpp)
target_link_libraries(broken_pipe_test PRIVATE GTest::gtest_main)
target_compile_definitions(broken_pipe_test PRIVATE
  DIALER_TOOL="$<TARGET_FILE:velmora-dialer>"
  PROBE_TOOL="$<TARGET_FILE:velmora-probe>"
  CHECK_TOOL="$<TARGET_FILE:velmora-check>")
add_dependencies(broken_pipe_test velmora-dialer velmora-probe velmora-check)
gtest_discover_tests(broken_pipe_test NO_PRETTY_VALUES)
