# The printable form of texts for a terminal: a table of hostile bytes.
add_executable(printable_test ${CMAKE_CURRENT_LIST_DIR}/printable_test.cpp)
target_link_libraries(printable_test PRIVATE velmora_platform_common GTest::gtest_main)
gtest_discover_tests(printable_test NO_PRETTY_VALUES)
