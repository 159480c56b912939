# The session editor on Qt's offscreen platform: files kept byte for byte, the pages
# driven by keys, the findings beside their fields, the save that fails; against the
# modem simulator on a pseudo-terminal for the port search.
add_executable(editor_test ${CMAKE_CURRENT_LIST_DIR}/editor_test.cpp)
target_link_libraries(editor_test PRIVATE velmora_editor Qt6::Test velmora_qt_test_main util)
target_compile_definitions(editor_test PRIVATE
  MODEMSIM_TOOL="$<TARGET_FILE:velmora-modemsim>"
  MODEMSIM_EXAMPLE_INI="${PROJECT_SOURCE_DIR}/examples/modemsim.ini"
  EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
add_dependencies(editor_test velmora-modemsim)
# A table's rows are named by their meaning (a name generator); no printed parameter is
# added to the name.
gtest_discover_tests(editor_test
  NO_PRETTY_VALUES
  PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 120)
