# Registers a unit test program's cases with CTest: by default the program as
# one CTest test (a process, Qt and GoogleTest start once for all its cases);
# with TEST_PER "SUITE" one CTest test per GoogleTest suite, running
# `<program> --gtest_filter=<Suite>.*`. Either way GoogleTest's output names
# every failing case, and `--output-on-failure` shows it.
#
# Included by CTest (from the program's include file, see ondrel_add_tests)
# each time it reads the tests. The suites come from `--gtest_list_tests` and
# are kept in CTEST_FILE until the program is rebuilt; a listing that failed
# is tried again at the next run.
#
# Inputs: TEST_EXECUTABLE, CTEST_FILE, TEST_LABELS and TEST_ENVIRONMENT (lists;
# NAME=VALUE for the environment), TEST_RESOURCE_LOCK (may be empty),
# TEST_LIST_TIMEOUT (seconds the listing may take), TEST_CMAKE (the cmake
# program: CTest does not set CMAKE_COMMAND), TEST_PER (PROGRAM or SUITE).

# The suites named in GoogleTest's listing, in its order. A suite line starts
# in the first column and ends with "." ("Table/Suite." for a parameterised
# suite, "Suite/0.  # TypeParam = …" for a typed one); case lines are indented.
function(ondrel_suites_of_listing listing out_var)
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      list(APPEND suites "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  set(${out_var} "${suites}" PARENT_SCOPE)
endfunction()

# `text` as one CMake bracket argument, whatever brackets it holds.
function(ondrel_bracket text out_var)
  set(eq "")
  while(text MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out_var} "[${eq}[${text}]${eq}]" PARENT_SCOPE)
endfunction()

function(ondrel_write_suite_tests)
  execute_process(
    COMMAND "${TEST_CMAKE}" -E env ${TEST_ENVIRONMENT} "${TEST_EXECUTABLE}" --gtest_list_tests
    TIMEOUT ${TEST_LIST_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  ondrel_bracket("${TEST_LABELS}" labels)
  if(NOT result EQUAL 0)
    # One test that fails and prints why, in place of the program's suites.
    get_filename_component(program "${TEST_EXECUTABLE}" NAME)
    ondrel_bracket("${program} --gtest_list_tests failed (${result}):\n${listing}${errors}" message)
    file(WRITE "${CTEST_FILE}"
      "# not listed\n"
      "add_test([[${program}_NOT_LISTED]] [[${TEST_CMAKE}]] -E echo ${message})\n"
      "set_tests_properties([[${program}_NOT_LISTED]] PROPERTIES WILL_FAIL TRUE LABELS ${labels})\n")
    return()
  endif()
  ondrel_suites_of_listing("${listing}" suites)
  ondrel_bracket("${TEST_ENVIRONMENT}" environment)
  set(properties "LABELS ${labels} ENVIRONMENT ${environment}")
  if(TEST_RESOURCE_LOCK)
    string(APPEND properties " RESOURCE_LOCK [[${TEST_RESOURCE_LOCK}]]")
  endif()
  set(content "")
  foreach(suite IN LISTS suites)
    string(APPEND content
      "add_test([[${suite}]] [[${TEST_EXECUTABLE}]] [[--gtest_filter=${suite}.*]])\n"
      "set_tests_properties([[${suite}]] PROPERTIES ${properties})\n")
  endforeach()
  file(WRITE "${CTEST_FILE}" "${content}")
endfunction()

if(NOT TEST_PER STREQUAL "SUITE")
  get_filename_component(_ondrel_program "${TEST_EXECUTABLE}" NAME)
  add_test("${_ondrel_program}" "${TEST_EXECUTABLE}")
  set_tests_properties("${_ondrel_program}" PROPERTIES LABELS "${TEST_LABELS}" ENVIRONMENT "${TEST_ENVIRONMENT}")
  if(TEST_RESOURCE_LOCK)
    set_tests_properties("${_ondrel_program}" PROPERTIES RESOURCE_LOCK "${TEST_RESOURCE_LOCK}")
  endif()
  return()
endif()
if(NOT EXISTS "${TEST_EXECUTABLE}")
  # Not built (yet): say so rather than running nothing.
  get_filename_component(program "${TEST_EXECUTABLE}" NAME)
  add_test("${program}_NOT_BUILT" "${program}_NOT_BUILT")
  return()
endif()
set(_ondrel_relist TRUE)
if(EXISTS "${CTEST_FILE}" AND NOT "${TEST_EXECUTABLE}" IS_NEWER_THAN "${CTEST_FILE}")
  file(STRINGS "${CTEST_FILE}" _ondrel_first LIMIT_COUNT 1)
  if(NOT _ondrel_first STREQUAL "# not listed")
    set(_ondrel_relist FALSE)
  endif()
endif()
if(_ondrel_relist)
  ondrel_write_suite_tests()
endif()
include("${CTEST_FILE}")
