# What a trace line costs the dialogue when the trace file is stuck; not a ctest test.
add_executable(trace_bench ${CMAKE_CURRENT_LIST_DIR}/trace_bench.cpp)
target_link_libraries(trace_bench PRIVATE velmora_platform_common benchmark::benchmark)
