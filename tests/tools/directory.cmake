# velmora-directory's parts: a session file's summary read as the dialer reads it, the
# table's sorting and filtering, the dialer's run and reason, the kept state, the list in
# step with the files on disk, the dial queue; on Qt's offscreen platform, with the Qt tests' main.
add_executable(directory_test ${CMAKE_CURRENT_LIST_DIR}/directory_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/session_sync_test.cpp ${CMAKE_CURRENT_LIST_DIR}/dial_queue_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/directory_window_test.cpp ${CMAKE_CURRENT_LIST_DIR}/call_row_test.cpp)
target_link_libraries(directory_test PRIVATE velmora_directory Qt6::Test velmora_qt_test_main)
gtest_discover_tests(directory_test NO_PRETTY_VALUES
  PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 120)
