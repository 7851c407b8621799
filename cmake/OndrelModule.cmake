# Helpers shared by every module's CMakeLists.

include(GoogleTest)

set(ONDREL_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# ondrel_add_module(<name> SOURCES ... [PUBLIC_DEPS ...] [PRIVATE_DEPS ...])
# A static library whose headers are included as "<Module>/<Type>.h".
function(ondrel_add_module name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${ONDREL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  ondrel_use_qt_pch(${name})
endfunction()

# Precompiled Qt headers: the QtCore types nearly every file includes.
function(ondrel_use_qt_pch target)
  target_precompile_headers(${target} PRIVATE
    <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash>
    <QtCore/QObject> <QtCore/QJsonObject> <QtCore/QJsonDocument> <QtCore/QVariant>
    <functional> <memory> <optional> <string> <vector>)
endfunction()

# ondrel_add_tests(<Module> SOURCES ... DEPS ... [GUI] [END_TO_END] [LABELS ...] [RESOURCE_LOCK <name>])
# One gtest executable per module; each test case runs as its own CTest test,
# labelled "unit" (or "e2e" with END_TO_END) plus LABELS. Cases sharing a
# RESOURCE_LOCK never run at the same time.
function(ondrel_add_tests module)
  cmake_parse_arguments(ARG "GUI;END_TO_END" "RESOURCE_LOCK" "SOURCES;DEPS;LABELS" ${ARGN})
  set(exe ${module}Tests)
  add_executable(${exe} ${ARG_SOURCES})
  target_compile_options(${exe} PRIVATE ${ONDREL_WARNINGS})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src)
  if(ARG_GUI)
    target_link_libraries(${exe} PRIVATE OndrelTestMainGui)
  else()
    target_link_libraries(${exe} PRIVATE OndrelTestMain)
  endif()
  target_link_libraries(${exe} PRIVATE ${ARG_DEPS} GTest::gmock)
  target_compile_definitions(${exe} PRIVATE
    ONDREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ONDREL_BINARY_DIR="${CMAKE_BINARY_DIR}"
    ONDREL_APP_DIR="${ONDREL_APP_DIR}")
  ondrel_use_qt_pch(${exe})
  if(ARG_END_TO_END)
    set(labels e2e ${ARG_LABELS})
  else()
    set(labels unit ${ARG_LABELS})
  endif()
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  # gtest_discover_tests flattens its PROPERTIES into one list, which splits a
  # list of labels into property names; set them from a script that runs after
  # discovery, over the list of tests it defines (<exe>_TESTS).
  set(properties_script ${CMAKE_CURRENT_BINARY_DIR}/${exe}_properties.cmake)
  set(properties "LABELS \"${labels}\"")
  if(ARG_RESOURCE_LOCK)
    string(APPEND properties " RESOURCE_LOCK \"${ARG_RESOURCE_LOCK}\"")
  endif()
  file(WRITE ${properties_script}
    "if(DEFINED ${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES ${properties})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${properties_script})
endfunction()
