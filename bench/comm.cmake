# What a received byte costs the termios port layer; run by hand (or scripts/bench.sh).
add_executable(comm_bench ${CMAKE_CURRENT_LIST_DIR}/comm_bench.cpp)
target_link_libraries(comm_bench PRIVATE velmora_platform_desktop benchmark::benchmark util)
