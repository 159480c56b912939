# Whole-program tests on the simulated build: virtual time, scripted modem, records.
add_executable(program_sim_test
  ${CMAKE_CURRENT_LIST_DIR}/startup_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dial_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/script_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stats_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/demo_call_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/keys_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/waits_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/trace_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/close_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/man_example_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_offer_test.cpp
)
target_link_libraries(program_sim_test PRIVATE velmora_core velmora_platform_sim velmora_modemcore velmora_tools_common GTest::gtest_main)
target_compile_definitions(program_sim_test PRIVATE VELMORA_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples"
  VELMORA_MAN_DIR="${CMAKE_SOURCE_DIR}/packaging/man")
gtest_discover_tests(program_sim_test NO_PRETTY_VALUES DISCOVERY_TIMEOUT 30)
