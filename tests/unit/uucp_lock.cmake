# The UUCP lock of a serial device, in a lock folder of the test's own.
add_executable(uucp_lock_test ${CMAKE_CURRENT_LIST_DIR}/uucp_lock_test.cpp)
target_link_libraries(uucp_lock_test PRIVATE velmora_platform_common util GTest::gtest_main)
gtest_discover_tests(uucp_lock_test NO_PRETTY_VALUES)
