# velmora-charset and its conversion: the tables against iconv's, the filter on a
# program's output alone.
add_executable(charset_test ${CMAKE_CURRENT_LIST_DIR}/charset_test.cpp)
target_link_libraries(charset_test PRIVATE velmora_charset GTest::gtest_main util)
target_compile_definitions(charset_test PRIVATE
  CHARSET_TOOL="$<TARGET_FILE:velmora-charset>")
add_dependencies(charset_test velmora-charset)
gtest_discover_tests(charset_test NO_PRETTY_VALUES)
