# The end of the session when the toolkit exits from inside its event loop (the X server
# gone): children of the test binary on Qt's offscreen platform.
add_executable(display_loss_test ${CMAKE_CURRENT_LIST_DIR}/display_loss_test.cpp)
target_link_libraries(display_loss_test PRIVATE velmora_platform_desktop GTest::gtest)
gtest_discover_tests(display_loss_test NO_PRETTY_VALUES
  PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 120)
