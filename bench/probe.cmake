# velmora-probe among 32 ports that do not answer and one modem (the simulator), named
# last; not a ctest test.
add_executable(probe_bench ${CMAKE_CURRENT_LIST_DIR}/probe_bench.cpp)
target_link_libraries(probe_bench PRIVATE velmora_tree util)
target_compile_definitions(probe_bench PRIVATE
  VELMORA_PROBE_TOOL="$<TARGET_FILE:velmora-probe>"
  VELMORA_MODEMSIM_TOOL="$<TARGET_FILE:velmora-modemsim>"
  VELMORA_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
add_dependencies(probe_bench velmora-probe velmora-modemsim)
