# What the close's look at who has the call's device open costs (a scan of /proc); run by
# hand (or scripts/bench.sh).
add_executable(holders_bench ${CMAKE_CURRENT_LIST_DIR}/holders_bench.cpp)
target_link_libraries(holders_bench PRIVATE velmora_platform_common benchmark::benchmark util)
