add_executable(charset_bench ${CMAKE_CURRENT_LIST_DIR}/charset_bench.cpp)
target_link_libraries(charset_bench PRIVATE velmora_charset benchmark::benchmark)
