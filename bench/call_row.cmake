# A standing call's once-a-second tick in the directory's table of 20, 1,000 and 10,000
# rows; not a ctest test.
add_executable(call_row_bench ${CMAKE_CURRENT_LIST_DIR}/call_row_bench.cpp)
target_link_libraries(call_row_bench PRIVATE velmora_directory benchmark::benchmark)
