# Read by CTest (not by CMake's configure step) through a test include file:
# lists a GoogleTest executable's suites and adds one test per suite.

function(lumivarka_add_test_suites name executable directory)
  if(NOT EXISTS "${executable}")
    add_test("${name}_NOT_BUILT" "${name}_NOT_BUILT")
    return()
  endif()
  execute_process(
    COMMAND "${executable}" --gtest_list_tests
    WORKING_DIRECTORY "${directory}"
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result
    TIMEOUT 120)
  if(NOT result EQUAL 0)
    # A test that fails and says why, rather than a run that silently has
    # fewer tests.
    add_test("${name}/listing" "${executable}" --gtest_list_tests)
    return()
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  foreach(line IN LISTS lines)
    # Suite lines are the unindented ones, "Suite." or "Prefix/Suite.", with a
    # comment after typed suites.
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
      if(suite MATCHES "^DISABLED_|/DISABLED_")
        continue()
      endif()
      set(test "${name}/${suite}")
      add_test("${test}" "${executable}" "--gtest_filter=${suite}.*")
      set_tests_properties("${test}" PROPERTIES
        WORKING_DIRECTORY "${directory}"
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=lumivarka.*.debug=false")
    endif()
  endforeach()
endfunction()
