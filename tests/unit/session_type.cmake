# Which files are session files: the rule of the dialer and the session type's content
# magic of the package, held to one table of files and to the examples.
add_executable(session_type_test ${CMAKE_CURRENT_LIST_DIR}/session_type_test.cpp)
target_link_libraries(session_type_test PRIVATE velmora_platform_common Qt6::Core
  GTest::gtest_main)
target_compile_definitions(session_type_test PRIVATE
  VELMORA_MIME_XML="${PROJECT_SOURCE_DIR}/packaging/velmora-dialer.xml"
  VELMORA_EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples")
gtest_discover_tests(session_type_test NO_PRETTY_VALUES)
