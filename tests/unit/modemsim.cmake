# The modem simulator: its engine in virtual time, its configuration file, and the tool
# itself on a pseudo-terminal.
add_executable(modemsim_test ${CMAKE_CURRENT_LIST_DIR}/modemsim_test.cpp)
target_link_libraries(modemsim_test PRIVATE velmora_modemcore GTest::gtest_main)
target_compile_definitions(modemsim_test PRIVATE
  MODEMSIM_TOOL="$<TARGET_FILE:velmora-modemsim>"
  MODEMSIM_EXAMPLE_INI="${PROJECT_SOURCE_DIR}/examples/modemsim.ini")
add_dependencies(modemsim_test velmora-modemsim)
gtest_discover_tests(modemsim_test NO_PRETTY_VALUES)
