# Whom a busy port's reason names, from a /proc of the test's own.
add_executable(port_holders_test ${CMAKE_CURRENT_LIST_DIR}/port_holders_test.cpp)
target_link_libraries(port_holders_test PRIVATE velmora_platform_common GTest::gtest_main)
gtest_discover_tests(port_holders_test NO_PRETTY_VALUES)
