# The termios port layer on the line double (tests/linedouble): DTR, RTS and a
# CP210x-like rate readback, which a bare pseudo-terminal does not have.
add_executable(comm_lines_test ${CMAKE_CURRENT_LIST_DIR}/comm_lines_test.cpp)
target_link_libraries(comm_lines_test PRIVATE velmora_platform_desktop GTest::gtest)
add_dependencies(comm_lines_test velmora_linedouble)
gtest_discover_tests(comm_lines_test NO_PRETTY_VALUES
  PROPERTIES ENVIRONMENT "LD_PRELOAD=${VELMORA_LINEDOUBLE_PRELOAD}")
