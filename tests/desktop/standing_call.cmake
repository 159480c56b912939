# The desktop's mark of a standing call, on a pseudo-terminal as COM7.
add_executable(standing_call_test ${CMAKE_CURRENT_LIST_DIR}/standing_call_test.cpp)
target_link_libraries(standing_call_test PRIVATE velmora_platform_desktop GTest::gtest util)
gtest_discover_tests(standing_call_test)
