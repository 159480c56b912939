# velmora-check against a cat of the same file, on the examples and on large files (a
# long login script, a section name, key and value of nearly the largest file the tools
# read, and a file beyond it); not a ctest test.
add_executable(check_bench ${CMAKE_CURRENT_LIST_DIR}/check_bench.cpp)
target_link_libraries(check_bench PRIVATE velmora_tools_common)
target_compile_definitions(check_bench PRIVATE
  VELMORA_CHECK_TOOL="$<TARGET_FILE:velmora-check>"
  VELMORA_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples")
add_dependencies(check_bench velmora-check)
