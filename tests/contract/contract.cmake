# The contract suites: the same tests of the platform services, against the platform
# headers only, linked once with each build. Each build brings its driver (how time
# passes, how the user and the device on a port are played, what it cannot do).
set(contract_suites
  ${CMAKE_CURRENT_LIST_DIR}/windows_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/comm_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/profile_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exec_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/notify_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/standing_call_test.cpp)

add_executable(contract_desktop_test ${contract_suites} ${CMAKE_CURRENT_LIST_DIR}/driver_desktop.cpp)
target_link_libraries(contract_desktop_test PRIVATE velmora_platform_desktop Qt6::Test Qt6::DBus velmora_qt_test_main util)
gtest_discover_tests(contract_desktop_test NO_PRETTY_VALUES
  TEST_PREFIX "desktop."
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)

add_executable(contract_sim_test ${contract_suites} ${CMAKE_CURRENT_LIST_DIR}/driver_sim.cpp)
target_link_libraries(contract_sim_test PRIVATE velmora_platform_sim GTest::gtest_main)
gtest_discover_tests(contract_sim_test NO_PRETTY_VALUES TEST_PREFIX "sim." DISCOVERY_TIMEOUT 30)
