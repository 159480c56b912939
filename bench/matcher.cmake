add_executable(matcher_bench ${CMAKE_CURRENT_LIST_DIR}/matcher_bench.cpp)
target_link_libraries(matcher_bench PRIVATE velmora_core velmora_platform_sim benchmark::benchmark)
