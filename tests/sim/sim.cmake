# Whole-program tests on the simulated build: virtual time, scripted modem, records.
add_executable(program_sim_test
  ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dial_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stats_test.cpp
)
target_link_libraries(program_sim_test PRIVATE velmora_core velmora_platform_sim GTest::gtest_main)
gtest_discover_tests(program_sim_test DISCOVERY_TIMEOUT 30)
