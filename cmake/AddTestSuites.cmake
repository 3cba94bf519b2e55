# Runs inside CTest, once per test program, before the tests start: lists the
# program's GoogleTest cases and adds one CTest test per suite. A process per
# suite instead of per case: most cases take milliseconds, and starting a
# sanitized program (with a QApplication for the widget tests) costs far more
# than that. `ctest -R <Suite>` still picks a suite; a case alone runs as
# `<program> --gtest_filter=<Suite>.<Case>`.
#
# Set by the caller: _program, _executable, _labels, _environment, _lock.

if(NOT EXISTS "${_executable}")
  add_test("${_program}_NOT_BUILT" "${_program}_NOT_BUILT")
  return()
endif()

execute_process(
  COMMAND "${_executable}" --gtest_list_tests
  OUTPUT_VARIABLE _listing
  ERROR_VARIABLE _errors
  RESULT_VARIABLE _status
  TIMEOUT 60)
if(NOT _status EQUAL 0)
  # A program that cannot even list its cases fails as one test, loudly.
  add_test("${_program}_CANNOT_LIST" "${_executable}" --gtest_list_tests)
  set_tests_properties("${_program}_CANNOT_LIST" PROPERTIES LABELS "${_labels}")
  return()
endif()

string(REPLACE ";" "\\;" _listing "${_listing}")
string(REPLACE "\n" ";" _lines "${_listing}")
set(_suites)
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(_suite "${CMAKE_MATCH_1}")
    list(APPEND _suites "${_suite}")
    set(_cases_${_suite} 0)
  elseif(_line MATCHES "^  [^ ]" AND DEFINED _suite)
    math(EXPR _cases_${_suite} "${_cases_${_suite}} + 1")
  endif()
endforeach()

foreach(_suite IN LISTS _suites)
  # A suite gets the time its cases would have had between them, and never
  # less than one case had alone.
  math(EXPR _timeout "240 + 20 * ${_cases_${_suite}}")
  add_test("${_suite}" "${_executable}" "--gtest_filter=${_suite}.*")
  set_tests_properties("${_suite}" PROPERTIES
    LABELS "${_labels}"
    ENVIRONMENT "${_environment}"
    TIMEOUT ${_timeout})
  if(_lock)
    set_tests_properties("${_suite}" PROPERTIES RESOURCE_LOCK "${_lock}")
  endif()
endforeach()
