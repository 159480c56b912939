# velmora-directory: its first frame against an empty Qt main window's, folders of 1,000
# and 10,000 session files listed (all rows filled in, and the longest the window went
# without answering meanwhile), and a history of 10,000 runs shown, sorted and added to
# (the same gap meanwhile); not a ctest test.
add_executable(directory_bench ${CMAKE_CURRENT_LIST_DIR}/directory_bench.cpp)
target_link_libraries(directory_bench PRIVATE velmora_directory)
