# The session editor: the port search among 32 ports that do not answer and one modem
# (the simulator), and the findings after one keystroke on a 10 KB file; not a ctest test.
find_package(Qt6 REQUIRED COMPONENTS Test)
add_executable(editor_bench ${CMAKE_CURRENT_LIST_DIR}/editor_bench.cpp)
target_link_libraries(editor_bench PRIVATE velmora_editor Qt6::Test util)
target_compile_definitions(editor_bench PRIVATE
  VELMORA_MODEMSIM_TOOL="$<TARGET_FILE:velmora-modemsim>"
  VELMORA_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
add_dependencies(editor_bench velmora-modemsim)
