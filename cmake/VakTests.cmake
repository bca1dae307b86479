# How every test is registered: each one has a time limit, so a hang fails with the
# test's name instead of stopping the run, and each one knows the folder where the
# tests that start LibreOffice take their turns (workbook/tests/soffice.h).
set(VAK_TEST_TIMEOUT 300 CACHE STRING "Seconds any one test may run")
set(VAK_TEST_ENVIRONMENT "VAK_SOFFICE_LOCKS=${CMAKE_BINARY_DIR}/soffice-turns")

# The GoogleTest cases of an executable, each a test of its own.
function(vak_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120
    PROPERTIES TIMEOUT ${VAK_TEST_TIMEOUT} ENVIRONMENT "${VAK_TEST_ENVIRONMENT}")
endfunction()

# A test run as a command.
function(vak_add_test name)
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${VAK_TEST_TIMEOUT} ENVIRONMENT "${VAK_TEST_ENVIRONMENT}")
endfunction()
