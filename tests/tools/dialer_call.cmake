# The directory's client of a dialer's call, and the directory's row that follows it,
# against the dialer's side of it, on a private session bus (dbus-daemon), with the Qt
# tests' main.
add_executable(dialer_call_test ${CMAKE_CURRENT_LIST_DIR}/dialer_call_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_row_bus_test.cpp)
target_link_libraries(dialer_call_test PRIVATE velmora_dialer_call velmora_directory
  velmora_platform_desktop Qt6::Test velmora_qt_test_main)
gtest_discover_tests(dialer_call_test NO_PRETTY_VALUES PROPERTIES TIMEOUT 60)
