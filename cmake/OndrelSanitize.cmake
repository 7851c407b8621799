# Instrumented builds, each in a build folder of its own (see the Makefile):
#
# ONDREL_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer over every
# target, for `make test-sanitize`. Undefined behaviour stops the program (no
# recovery), so a fault fails its test instead of scrolling past in the log.
#
# ONDREL_FUZZ (clang only): the modules are compiled with libFuzzer's coverage
# hooks plus both sanitizers; the fuzz targets (fuzz/) add libFuzzer's main.
option(ONDREL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(ONDREL_FUZZ "Build the libFuzzer targets (clang; the tests and the application are left out)" OFF)

set(_ondrel_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
if(ONDREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ONDREL_FUZZ needs clang (configure with CC=clang CXX=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link ${_ondrel_sanitizers})
  add_link_options(-fsanitize=address,undefined)
elseif(ONDREL_SANITIZE)
  add_compile_options(${_ondrel_sanitizers})
  add_link_options(-fsanitize=address,undefined)
endif()

# ondrel_unit_test_program(<target>): notes a unit test program, so that the
# OndrelUnitTests target (the sanitizer build's) builds it with what it runs.
function(ondrel_unit_test_program target)
  set_property(GLOBAL APPEND PROPERTY ONDREL_UNIT_TEST_PROGRAMS ${target})
endfunction()

function(_ondrel_unit_tests_target)
  get_property(programs GLOBAL PROPERTY ONDREL_UNIT_TEST_PROGRAMS)
  add_custom_target(OndrelUnitTests)
  if(programs)
    add_dependencies(OndrelUnitTests ${programs})
  endif()
endfunction()
