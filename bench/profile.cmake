# A SIGKILL during the close's writes, and the close's cost; run by hand (or scripts/bench.sh).
add_executable(profile_crash_bench ${CMAKE_CURRENT_LIST_DIR}/profile_crash_bench.cpp)
target_link_libraries(profile_crash_bench PRIVATE velmora_platform_common)
