# Fails when a test's name holds a parameter's printed value or a bare index in place of
# its meaning: ctest keeps a test's timing data (Testing/Temporary/CTestCostData.txt) by
# its name, and the build after this one must find it under the same name.
#   cmake -DCTEST=<ctest> -DBUILD_DIR=<build folder> -P check_test_names.cmake
execute_process(COMMAND "${CTEST}" -N --test-dir "${BUILD_DIR}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N in ${BUILD_DIR} failed (${status})")
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" listing "${listing}")
set(bad "")
set(count 0)
foreach(line IN LISTS listing)
  if(NOT line MATCHES "^ *Test +#[0-9]+: (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  # A name of letters, digits, '_', '.', '/' and '-' alone, and a parameterised case named
  # by more than its number.
  if(NOT name MATCHES "^[A-Za-z0-9_./-]+$" OR name MATCHES "/[0-9]+$")
    string(APPEND bad "\n  ${name}")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N in ${BUILD_DIR} listed no test")
endif()
if(NOT bad STREQUAL "")
  message(FATAL_ERROR
    "These tests are not named from their meaning; give their INSTANTIATE_TEST_SUITE_P a "
    "name generator (tests/common/case_name.h) and their gtest_discover_tests "
    "NO_PRETTY_VALUES:${bad}")
endif()
message(STATUS "${count} test names, each made from its meaning")
