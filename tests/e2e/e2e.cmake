# End to end: the real velmora-dialer against velmora-modemsim on a pseudo-terminal
# (with the line double of tests/linedouble preloaded into the dialer where a test asks
# for it), driven with xdotool; screenshots go to $VELMORA_ARTIFACTS or build/artifacts.
# Every tests/e2e/test_*.py is found here, and each of its test methods is a ctest test
# of its own (e2e_<file>.<Class>.<method>, listed by list_tests.py when CMake runs), so
# ctest runs them side by side: the harness gives each its own X display, session bus and
# folders (see harness.py). A file whose tests cannot be listed is registered whole, and
# then fails. No skip status is accepted: a test that cannot get its display fails.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(WARNING "python3 not found: the end-to-end tests are not registered")
else()
  set(e2e_env
    "VELMORA_DIALER=$<TARGET_FILE:velmora-dialer>"
    "VELMORA_MODEMSIM=$<TARGET_FILE:velmora-modemsim>"
    "VELMORA_DIRECTORY=$<TARGET_FILE:velmora-directory>"
    "VELMORA_CHARSET=$<TARGET_FILE:velmora-charset>"
    "VELMORA_PROBE=$<TARGET_FILE:velmora-probe>"
    "VELMORA_LINEDOUBLE_PRELOAD=${VELMORA_LINEDOUBLE_PRELOAD}"
    "PYTHONDONTWRITEBYTECODE=1")
  file(GLOB e2e_files CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/test_*.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_LIST_DIR}/list_tests.py ${e2e_files})
  foreach(file IN LISTS e2e_files)
    get_filename_component(name ${file} NAME_WE)
    string(REGEX REPLACE "^test_" "e2e_" group ${name})
    execute_process(
      COMMAND ${Python3_EXECUTABLE} -B ${CMAKE_CURRENT_LIST_DIR}/list_tests.py ${file}
      OUTPUT_VARIABLE listed RESULT_VARIABLE status ERROR_VARIABLE why)
    string(REGEX MATCHALL "[A-Za-z0-9_.]+" ids "${listed}")
    if(NOT status EQUAL 0 OR NOT ids)
      message(WARNING "${file}: its tests could not be listed, registered as one test\n${why}")
      add_test(NAME ${group} COMMAND ${Python3_EXECUTABLE} ${file})
      set(registered ${group})
    else()
      set(registered "")
      foreach(id IN LISTS ids)
        add_test(NAME ${group}.${id} COMMAND ${Python3_EXECUTABLE} ${file} ${id})
        list(APPEND registered ${group}.${id})
      endforeach()
    endif()
    # No COST: it would take the place of the times ctest measures.
    set_tests_properties(${registered} PROPERTIES
      TIMEOUT 120
      ENVIRONMENT "${e2e_env}")
  endforeach()
endif()
