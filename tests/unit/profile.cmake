# Profile files: reading and writing on temporary files, a writer killed mid-write, and
# writers in several processes at once.

add_executable(profile_test ${CMAKE_CURRENT_LIST_DIR}/profile_test.cpp)
target_link_libraries(profile_test PRIVATE velmora_platform_common GTest::gtest_main)
gtest_discover_tests(profile_test NO_PRETTY_VALUES)

add_executable(profile_crash_test ${CMAKE_CURRENT_LIST_DIR}/profile_crash_test.cpp)
target_link_libraries(profile_crash_test PRIVATE velmora_platform_common GTest::gtest_main)
gtest_discover_tests(profile_crash_test NO_PRETTY_VALUES)

add_executable(profile_lock_test ${CMAKE_CURRENT_LIST_DIR}/profile_lock_test.cpp)
target_link_libraries(profile_lock_test PRIVATE velmora_platform_common GTest::gtest_main)
gtest_discover_tests(profile_lock_test NO_PRETTY_VALUES)
