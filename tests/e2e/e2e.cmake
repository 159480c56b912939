# End to end: the real velmora-dialer on the X display of $DISPLAY (scripts/test.sh starts
# a private Xvfb) against velmora-modemsim on a pseudo-terminal (e2e_lines with the line
# double of tests/linedouble preloaded into the dialer), driven with xdotool;
# screenshots go to $VELMORA_ARTIFACTS or build/artifacts. The tests share the display,
# hence the lock; without DISPLAY they report themselves skipped. The display-loss and
# Wayland tests bring a display server of their own.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(WARNING "python3 not found: the end-to-end tests are not registered")
else()
  foreach(group startup chooser serial dial login stats trace reasons locks lines bbs found_call reopen)
    add_test(NAME e2e_${group}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_${group}.py)
    set_tests_properties(e2e_${group} PROPERTIES
      RESOURCE_LOCK xdisplay
      TIMEOUT 120
      SKIP_RETURN_CODE 77
      ENVIRONMENT "VELMORA_DIALER=$<TARGET_FILE:velmora-dialer>;VELMORA_MODEMSIM=$<TARGET_FILE:velmora-modemsim>;VELMORA_LINEDOUBLE_PRELOAD=${VELMORA_LINEDOUBLE_PRELOAD};PYTHONDONTWRITEBYTECODE=1")
  endforeach()
  # The display-loss test kills X servers, so it brings its own; the Wayland test runs
  # under a compositor of its own. Neither needs the shared display.
  foreach(group display wayland)
    add_test(NAME e2e_${group}
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_${group}.py)
    set_tests_properties(e2e_${group} PROPERTIES
      TIMEOUT 120
      SKIP_RETURN_CODE 77
      ENVIRONMENT "VELMORA_DIALER=$<TARGET_FILE:velmora-dialer>;VELMORA_MODEMSIM=$<TARGET_FILE:velmora-modemsim>;PYTHONDONTWRITEBYTECODE=1")
  endforeach()
endif()
