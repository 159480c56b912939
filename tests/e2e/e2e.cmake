# End to end: the real velmora-dialer on the X display of $DISPLAY (scripts/test.sh starts
# a private Xvfb) against velmora-modemsim on a pseudo-terminal, driven with xdotool;
# screenshots go to $VELMORA_ARTIFACTS or build/artifacts. The tests share the display,
# hence the lock; without DISPLAY they report themselves skipped. The display-loss test
# kills X servers and runs on private ones of its own.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(WARNING "python3 not found: the end-to-end tests are not registered")
else()
  foreach(group startup serial dial login stats trace reasons locks)
    add_test(NAME e2e_${group}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_${group}.py)
    set_tests_properties(e2e_${group} PROPERTIES
      RESOURCE_LOCK xdisplay
      TIMEOUT 120
      SKIP_RETURN_CODE 77
      ENVIRONMENT "VELMORA_DIALER=$<TARGET_FILE:velmora-dialer>;VELMORA_MODEMSIM=$<TARGET_FILE:velmora-modemsim>;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
  # It kills X servers, so it brings its own and needs no shared display.
  add_test(NAME e2e_display
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_display.py)
  set_tests_properties(e2e_display PROPERTIES
    TIMEOUT 120
    SKIP_RETURN_CODE 77
    ENVIRONMENT "VELMORA_DIALER=$<TARGET_FILE:velmora-dialer>;VELMORA_MODEMSIM=$<TARGET_FILE:velmora-modemsim>;PYTHONDONTWRITEBYTECODE=1")
endif()
