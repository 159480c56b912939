# The desktop tick's accuracy over one minute; a measurement, so not a ctest test.
add_executable(tick_bench ${CMAKE_CURRENT_LIST_DIR}/tick_bench.cpp)
target_link_libraries(tick_bench PRIVATE velmora_platform_desktop)
