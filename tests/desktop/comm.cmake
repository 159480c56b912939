# Desktop build of the serial line and of the program start: termios on pseudo-terminal
# pairs, and real processes.
add_executable(comm_test ${CMAKE_CURRENT_LIST_DIR}/comm_test.cpp)
target_link_libraries(comm_test PRIVATE velmora_platform_desktop GTest::gtest util)
gtest_discover_tests(comm_test NO_PRETTY_VALUES)

add_executable(exec_test ${CMAKE_CURRENT_LIST_DIR}/exec_test.cpp)
target_link_libraries(exec_test PRIVATE velmora_platform_desktop GTest::gtest)
gtest_discover_tests(exec_test NO_PRETTY_VALUES)
