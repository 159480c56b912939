# velmora-check: its findings on small session files, and the program's report.
add_executable(check_test ${CMAKE_CURRENT_LIST_DIR}/check_test.cpp)
# The desktop build's port set-up, which the checker's table of refused settings follows.
target_link_libraries(check_test PRIVATE velmora_check velmora_platform_desktop GTest::gtest_main)
target_compile_definitions(check_test PRIVATE VELMORA_CHECK_TOOL="$<TARGET_FILE:velmora-check>")
add_dependencies(check_test velmora-check)
gtest_discover_tests(check_test NO_PRETTY_VALUES)
