# Helpers shared by every module's CMakeLists.

include(GoogleTest)
include(OndrelUnity)

set(ONDREL_WARNINGS -Wall -Wextra -Wno-unused-parameter)
set(_ONDREL_SUITE_TESTS_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/OndrelSuiteTests.cmake)
set(_ONDREL_MODULE_RECORD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/WriteModuleRecord.cmake)
# How unit programs appear in CTest: each program as one test (the fastest:
# one process start for all its cases) or each GoogleTest suite as one.
set(ONDREL_UNIT_TESTS_PER PROGRAM CACHE STRING "One CTest test per unit PROGRAM or per SUITE")
set_property(CACHE ONDREL_UNIT_TESTS_PER PROPERTY STRINGS PROGRAM SUITE)

# ondrel_add_module(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included as "<Module>/<Type>.h".
function(ondrel_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${ONDREL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  ondrel_use_pch(${name})
  ondrel_use_unity(${name})
endfunction()

# Precompiled headers: the QtCore and standard headers nearly every file
# includes, plus GoogleTest for the test executables. Two are built and shared
# (REUSE_FROM): one by the module libraries, one by the test executables. Each
# is owned by a target of the same kind as its users (a static library, an
# executable) so it is compiled with the same code-generation flags; GCC
# refuses a precompiled header made with others (e.g. -fPIE against -fPIC).
# Qt Gui and Widgets stay out, so core code still has to include what it uses.
# Sharing keeps the cache small (two headers of 150-190 MB instead of one per
# target) and adds no link dependency: the owners are linked by nobody.
# ONDREL_PCH=PER_TARGET gives each target its own copy, OFF none.
set(ONDREL_PCH SHARED CACHE STRING "Precompiled headers: SHARED, PER_TARGET or OFF")
set_property(CACHE ONDREL_PCH PROPERTY STRINGS SHARED PER_TARGET OFF)
set(ONDREL_PCH_HEADERS
  <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
  <QtCore/QObject> <QtCore/QJsonObject> <QtCore/QJsonDocument> <QtCore/QVariant>
  <functional> <memory> <optional> <string> <vector>)
set(ONDREL_TEST_PCH_HEADERS ${ONDREL_PCH_HEADERS} <gtest/gtest.h>)

# ondrel_pch_checksum(<owner>): <header>.gch.sum, the checksum ccache hashes in
# place of the .gch: the SHA-256 of the compiler's version and of the header
# preprocessed with the owner's definitions and include folders. It changes
# whenever what the header means changes (another Qt, another compiler, other
# definitions), and never with the folder or the run that built it. It is
# worked out on every build, before anything compiles (the owner depends on it
# and every user of the header waits for the owner's dependencies), and the
# file is rewritten only when it changed.
function(ondrel_pch_checksum owner)
  set(dir ${CMAKE_BINARY_DIR}/CMakeFiles/${owner}.dir)
  set(flags_file ${CMAKE_BINARY_DIR}/${owner}-pch-flags-$<CONFIG>.txt)
  set(defs "$<TARGET_PROPERTY:${owner},COMPILE_DEFINITIONS>")
  set(incs "$<TARGET_PROPERTY:${owner},INCLUDE_DIRECTORIES>")
  file(GENERATE OUTPUT ${flags_file} CONTENT
"${CMAKE_CXX_FLAGS} $<$<CONFIG:Check>:${CMAKE_CXX_FLAGS_CHECK}>$<$<CONFIG:Release>:${CMAKE_CXX_FLAGS_RELEASE}>$<$<CONFIG:RelWithDebInfo>:${CMAKE_CXX_FLAGS_RELWITHDEBINFO}>$<$<CONFIG:Debug>:${CMAKE_CXX_FLAGS_DEBUG}>
-std=c++20 -fPIC
$<$<BOOL:${defs}>:-D$<JOIN:${defs},\n-D>>
$<$<BOOL:${incs}>:-I$<JOIN:${incs},\n-I>>
")
  add_custom_target(${owner}Checksum
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DFLAGS_FILE=${flags_file}
            -DHEADER=${dir}/cmake_pch.hxx -DOUTPUT=${dir}/cmake_pch.hxx.gch.sum
            -P ${CMAKE_SOURCE_DIR}/cmake/WritePchChecksum.cmake
    BYPRODUCTS ${dir}/cmake_pch.hxx.gch.sum
    VERBATIM)
  add_dependencies(${owner} ${owner}Checksum)
endfunction()

if(ONDREL_PCH STREQUAL "SHARED")
  # The targets that own the two shared headers; they compile one empty file.
  add_library(OndrelPchLibrary STATIC ${CMAKE_CURRENT_LIST_DIR}/OndrelPchOwner.cpp)
  target_link_libraries(OndrelPchLibrary PRIVATE Qt6::Core)
  target_precompile_headers(OndrelPchLibrary PRIVATE ${ONDREL_PCH_HEADERS})
  set_target_properties(OndrelPchLibrary PROPERTIES AUTOMOC OFF)
  ondrel_pch_checksum(OndrelPchLibrary)

  if(ONDREL_BUILD_TESTS)
    find_package(GTest REQUIRED)
    add_executable(OndrelPchTest ${CMAKE_CURRENT_LIST_DIR}/OndrelPchOwner.cpp)
    target_link_libraries(OndrelPchTest PRIVATE Qt6::Core GTest::gtest)
    target_precompile_headers(OndrelPchTest PRIVATE ${ONDREL_TEST_PCH_HEADERS})
    set_target_properties(OndrelPchTest PROPERTIES AUTOMOC OFF)
    ondrel_pch_checksum(OndrelPchTest)
  endif()
endif()

# ondrel_use_pch(<target> [TEST]): the precompiled header for a module library,
# or with TEST for a test executable.
function(ondrel_use_pch target)
  cmake_parse_arguments(ARG "TEST" "" "" ${ARGN})
  if(ONDREL_PCH STREQUAL "SHARED")
    if(ARG_TEST)
      target_precompile_headers(${target} REUSE_FROM OndrelPchTest)
    else()
      target_precompile_headers(${target} REUSE_FROM OndrelPchLibrary)
    endif()
  elseif(ONDREL_PCH STREQUAL "PER_TARGET")
    if(ARG_TEST)
      target_precompile_headers(${target} PRIVATE ${ONDREL_TEST_PCH_HEADERS})
    else()
      target_precompile_headers(${target} PRIVATE ${ONDREL_PCH_HEADERS})
    endif()
  endif()
  # The moc files gathered for a target compile without it: most targets keep
  # their Q_OBJECT classes in .cpp files (whose moc output those files include),
  # which leaves this file empty, and loading the header costs more than
  # compiling nothing.
  get_target_property(binary_dir ${target} BINARY_DIR)
  set_source_files_properties(${binary_dir}/${target}_autogen/mocs_compilation.cpp
    TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# ondrel_add_tests(<Module> SOURCES ... DEPS ... [GUI] [END_TO_END] [OWN_MAIN] [LABELS ...] [RESOURCE_LOCK <name>]
#                  [RESOURCE_SLOTS <n> [ALONE <regex>...]])
# One gtest executable per module, labelled "unit" (or "e2e" with END_TO_END)
# plus LABELS. A unit program runs as one CTest test, or one per GoogleTest
# suite (ONDREL_UNIT_TESTS_PER, OndrelSuiteTests.cmake); an end-to-end program
# as one per case, each with its own desktop. Tests sharing a RESOURCE_LOCK
# never run at the same time. With RESOURCE_SLOTS (end-to-end only) the cases
# are dealt round n locks "<name>-0" … "<name>-<n-1>", so at most n run at
# once; a case whose name matches an ALONE pattern takes all n and runs alone.
# With OWN_MAIN the sources bring their own main() (a program that needs
# another application object than the shared test entry's).
function(ondrel_add_tests module)
  cmake_parse_arguments(ARG "GUI;END_TO_END;OWN_MAIN" "RESOURCE_LOCK;RESOURCE_SLOTS" "SOURCES;DEPS;LABELS;ALONE" ${ARGN})
  set(exe ${module}Tests)
  add_executable(${exe} ${ARG_SOURCES})
  target_compile_options(${exe} PRIVATE ${ONDREL_WARNINGS})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  if(ARG_OWN_MAIN)
    target_link_libraries(${exe} PRIVATE GTest::gtest)
  elseif(ARG_GUI)
    target_link_libraries(${exe} PRIVATE OndrelTestMainGui)
  else()
    target_link_libraries(${exe} PRIVATE OndrelTestMain)
  endif()
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gmock)
  ondrel_use_pch(${exe} TEST)
  ondrel_use_unity(${exe})
  if(ARG_END_TO_END)
    set(labels e2e ${ARG_LABELS})
  else()
    set(labels unit ${ARG_LABELS})
  endif()
  if(NOT ARG_END_TO_END)
    ondrel_unit_test_program(${exe})
    # Registered when CTest reads the tests (suites listed like
    # gtest_discover_tests' PRE_TEST mode); the generated file names the program.
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake CONTENT
"set(TEST_EXECUTABLE [[$<TARGET_FILE:${exe}>]])
set(CTEST_FILE [[${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake]])
set(TEST_LABELS [[${labels}]])
set(TEST_ENVIRONMENT [[QT_QPA_PLATFORM=offscreen]])
set(TEST_RESOURCE_LOCK [[${ARG_RESOURCE_LOCK}]])
set(TEST_LIST_TIMEOUT 60)
set(TEST_CMAKE [[${CMAKE_COMMAND}]])
set(TEST_PER [[${ONDREL_UNIT_TESTS_PER}]])
include([[${_ONDREL_SUITE_TESTS_SCRIPT}]])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${CMAKE_CURRENT_BINARY_DIR}/${exe}_include.cmake)
    return()
  endif()
  # Parameterised rows are named by the suites' name generators; NO_PRETTY_VALUES
  # keeps the printed parameter out of the CTest name ("Table/Suite.Test/Row").
  gtest_discover_tests(${exe}
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # gtest_discover_tests flattens its PROPERTIES into one list, which splits a
  # list of labels into property names; set them from a script that runs after
  # discovery, over the list of tests it defines (<exe>_TESTS).
  set(properties_script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_properties.cmake)
  set(properties "LABELS \"${labels}\"")
  if(ARG_RESOURCE_LOCK AND NOT ARG_RESOURCE_SLOTS)
    string(APPEND properties " RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\"")
  endif()
  set(script "if(DEFINED ${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES ${properties})\n")
  if(ARG_RESOURCE_LOCK AND ARG_RESOURCE_SLOTS)
    if(NOT ARG_RESOURCE_SLOTS MATCHES "^[1-9][0-9]*$")
      message(FATAL_ERROR "ondrel_add_tests(${module}): RESOURCE_SLOTS must be a positive number, not \"${ARG_RESOURCE_SLOTS}\"")
    endif()
    math(EXPR last "${ARG_RESOURCE_SLOTS} - 1")
    set(every_lock "")
    foreach(slot RANGE ${last})
      list(APPEND every_lock "${ARG_RESOURCE_LOCK}-${slot}")
    endforeach()
    # Dealt in the order the cases are listed, so a suite's cases spread over the slots.
    string(APPEND script "  set(_slot 0)\n  foreach(_test IN LISTS ${exe}_TESTS)\n    set(_locks \"${ARG_RESOURCE_LOCK}-\${_slot}\")\n")
    foreach(pattern IN LISTS ARG_ALONE)
      string(APPEND script "    if(_test MATCHES [[${pattern}]])\n      set(_locks \"${every_lock}\")\n    endif()\n")
    endforeach()
    string(APPEND script "    set_tests_properties(\"\${_test}\" PROPERTIES RESOURCE_LOCK \"\${_locks}\")\n"
      "    math(EXPR _slot \"(\${_slot} + 1) % ${ARG_RESOURCE_SLOTS}\")\n  endforeach()\n")
  endif()
  string(APPEND script "endif()\n")
  file(WRITE ${properties_script} "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_script})
endfunction()

# ondrel_target_paths(<target> NAME VALUE [NAME VALUE ...]): the build's paths a
# test program needs (fixture programs, model folders, screenshot folders), as
# macros in a generated "TargetPaths.h" that only the files using them include.
# On the command line they would differ between clones and make every file of
# the program miss the compiler cache; this way only those few files do.
# Values may hold generator expressions ($<TARGET_FILE:…>).
function(ondrel_target_paths target)
  get_property(entries GLOBAL PROPERTY ONDREL_TARGET_PATHS_${target})
  if(NOT entries)
    # A deferred call reads its arguments when it runs: bake the values in now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                   CALL _ondrel_write_target_paths [[${target}]] [[${CMAKE_CURRENT_BINARY_DIR}/${target}_paths]])")
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${target}_paths)
  endif()
  set(args ${ARGN})
  while(args)
    list(POP_FRONT args name value)
    string(APPEND entries "#define ${name} \"${value}\"\n")
  endwhile()
  set_property(GLOBAL PROPERTY ONDREL_TARGET_PATHS_${target} "${entries}")
endfunction()

function(_ondrel_write_target_paths target dir)
  get_property(entries GLOBAL PROPERTY ONDREL_TARGET_PATHS_${target})
  file(GENERATE OUTPUT ${dir}/TargetPaths.h
       CONTENT "// Generated by the build: paths of this build folder.\n#pragma once\n${entries}")
endfunction()

# ondrel_add_loadable_module(<name> SOURCES … DEPS … USED_BY <target> …): a
# shared module "<name>.so" in the bundle's module folder, loaded on first use
# through LoadableModule (Platform); only its entry points are exported. The
# build records its size and SHA-256 beside it ("<name>.so.sha256"), which the
# loader checks first. The targets named after USED_BY (in any folder) are
# built after it.
function(ondrel_add_loadable_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;USED_BY" ${ARGN})
  # The fuzz build (clang, no application) runs no module; clang leaves the
  # sanitizer runtimes out of shared objects.
  if(ONDREL_FUZZ)
    return()
  endif()
  add_library(${name} MODULE ${ARG_SOURCES})
  # A source the module shares with a library of this folder compiles on its
  # own in both: a batched source is a header to every target of the folder.
  set_source_files_properties(${ARG_SOURCES} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_options(${name} PRIVATE -Wl,--no-undefined)
  set_target_properties(${name} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${ONDREL_MODULES_DIR}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DMODULE=$<TARGET_FILE:${name}> -P ${_ONDREL_MODULE_RECORD_SCRIPT}
    VERBATIM)
  # Once every target exists: a user may be defined in a later folder.
  foreach(user ${ARG_USED_BY})
    # A deferred call reads its arguments when it runs: bake the names in now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]]
                   CALL add_dependencies [[${user}]] [[${name}]])")
  endforeach()
endfunction()
