# The typed password in memory: the program's login step on the desktop build, on Qt's
# offscreen platform and a pseudo-terminal, with a search of the process's own memory.
add_executable(secret_test ${CMAKE_CURRENT_LIST_DIR}/secret_test.cpp)
target_link_libraries(secret_test PRIVATE velmora_core velmora_platform_desktop Qt6::Test
  velmora_qt_test_main util)
# Bound at start, as the program is (see platform/desktop/CMakeLists.txt).
target_link_options(secret_test PRIVATE LINKER:-z,now)
gtest_discover_tests(secret_test NO_PRETTY_VALUES
  PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 120)
