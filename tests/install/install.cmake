# The installed tree and the Debian package, in the normal build only (a package is never
# made of the sanitizer build). The package test needs root and skips itself otherwise.
find_package(Python3 COMPONENTS Interpreter)
if(NOT Python3_Interpreter_FOUND)
  message(WARNING "python3 not found: the install tests are not registered")
elseif(NOT VELMORA_SANITIZE)
  set(install_env
    "VELMORA_BUILD=${PROJECT_BINARY_DIR}"
    "VELMORA_DIALER=$<TARGET_FILE:velmora-dialer>"
    "VELMORA_PROGRAMS=${PROJECT_BINARY_DIR}/velmora-programs.txt"
    "VELMORA_VERSION=${PROJECT_VERSION}"
    "VELMORA_CPACK=${CMAKE_CPACK_COMMAND}"
    "PYTHONDONTWRITEBYTECODE=1")
  foreach(check install deb)
    add_test(NAME ${check}_check
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/${check}_check.py)
    set_tests_properties(${check}_check PROPERTIES
      RESOURCE_LOCK velmora_install
      TIMEOUT 240
      SKIP_RETURN_CODE 77
      ENVIRONMENT "${install_env}")
  endforeach()
endif()
