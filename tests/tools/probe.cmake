# velmora-probe: against the modem simulator on a pseudo-terminal, a silent one and a
# busy one, and one in a call (with the line double for its carrier); the devices it
# looks at.
add_executable(probe_test ${CMAKE_CURRENT_LIST_DIR}/probe_test.cpp)
target_link_libraries(probe_test PRIVATE velmora_probe velmora_check GTest::gtest_main)
target_compile_definitions(probe_test PRIVATE
  PROBE_TOOL="$<TARGET_FILE:velmora-probe>"
  MODEMSIM_TOOL="$<TARGET_FILE:velmora-modemsim>"
  MODEMSIM_EXAMPLE_INI="${PROJECT_SOURCE_DIR}/examples/modemsim.ini"
  LINEDOUBLE_PRELOAD="${VELMORA_LINEDOUBLE_PRELOAD}")
add_dependencies(probe_test velmora-probe velmora-modemsim velmora_linedouble)
gtest_discover_tests(probe_test NO_PRETTY_VALUES)
