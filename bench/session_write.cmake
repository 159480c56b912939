# The whole program against a session file that cannot be written at once (a UTF-16 file,
# a held or stopped lock, a full disk): when the window comes, how long the close takes
# and whether the window freezes; a measurement, so not a ctest test.
add_executable(session_write_bench ${CMAKE_CURRENT_LIST_DIR}/session_write_bench.cpp)
target_link_libraries(session_write_bench PRIVATE velmora_core velmora_platform_desktop util)
