# The whole program against a peer that stops taking bytes: how long the window freezes,
# what the call clock loses and how long Quit takes; a measurement, so not a ctest test.
add_executable(stall_bench ${CMAKE_CURRENT_LIST_DIR}/stall_bench.cpp)
target_link_libraries(stall_bench PRIVATE velmora_core velmora_platform_desktop util)
