# Unity builds: the module libraries and test programs compile their sources in
# batches (one compiler run for several .cpp files), which saves parsing the
# shared headers and mapping the precompiled header once per file.
#
# cmake/unity_groups.py sorts each target's sources into batches at the end of
# the configure run: files that declare the same name at namespace scope
# (helpers in anonymous namespaces, statics, file-local types and macros) go to
# different batches, and files that include Xlib, XCB or GTK (whose macros
# None, Bool, Status, KeyPress ... break Qt's and our headers) compile on their
# own. The batches follow the sources as they were at the last configure: after
# giving a file a helper whose name another file of its batch already uses,
# run cmake again (a fresh build folder always starts right).
#
# Every source still compiles on its own: -DONDREL_UNITY_BUILD=OFF builds file
# by file. A file keeps itself out of batches with the source property
# SKIP_UNITY_BUILD_INCLUSION.
find_package(Python3 COMPONENTS Interpreter)
option(ONDREL_UNITY_BUILD "Compile module libraries and test programs in batches" ${Python3_Interpreter_FOUND})
set(ONDREL_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch, at most")

# ondrel_use_unity(<target>): <target> compiles in batches. Its sources are
# read at the end of the configure run, so those that target_sources() adds
# after the target is made batch too.
function(ondrel_use_unity target)
  if(NOT ONDREL_UNITY_BUILD)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY ONDREL_UNITY_TARGETS)
  if(NOT targets)
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _ondrel_unity_batches)
  endif()
  set_property(GLOBAL APPEND PROPERTY ONDREL_UNITY_TARGETS ${target})
endfunction()

# The C++ sources of <target> as "<target>\t<absolute path>" lines, into <out>.
# Generated files (in the build folder) keep to themselves.
function(_ondrel_unity_sources target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(entries "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<")
      continue()
    endif()
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    cmake_path(IS_PREFIX CMAKE_BINARY_DIR ${path} NORMALIZE generated)
    if(path MATCHES "\\.(cpp|cc|cxx)$" AND NOT generated AND EXISTS ${path})
      string(APPEND entries "${target}\t${path}\n")
    endif()
  endforeach()
  set(${out} "${entries}" PARENT_SCOPE)
endfunction()

# Sources with compile settings of their own (definitions, options, include
# folders) keep them only when compiled on their own.
function(_ondrel_unity_eligible target path out)
  get_target_property(dir ${target} SOURCE_DIR)
  foreach(property SKIP_UNITY_BUILD_INCLUSION COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS
                   INCLUDE_DIRECTORIES HEADER_FILE_ONLY GENERATED)
    get_property(value SOURCE ${path} DIRECTORY ${dir} PROPERTY ${property})
    if(value)
      set(${out} FALSE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# One run of the script for every target (a run per target costs seconds).
# Each batch is a generated file that includes its sources by paths relative
# to itself, so the compiler cache sees the same text in every clone (CMake's
# own unity files use absolute paths); its sources become HEADER_FILE_ONLY.
function(_ondrel_unity_batches)
  get_property(targets GLOBAL PROPERTY ONDREL_UNITY_TARGETS)
  set(entries "")
  foreach(target IN LISTS targets)
    _ondrel_unity_sources(${target} target_entries)
    string(APPEND entries "${target_entries}")
  endforeach()
  set(list_file ${CMAKE_BINARY_DIR}/unity-sources.txt)
  set(eligible "")
  string(REPLACE "\n" ";" entries "${entries}")
  foreach(entry IN LISTS entries)
    if(entry MATCHES "^([^\t]+)\t(.+)$")
      _ondrel_unity_eligible(${CMAKE_MATCH_1} ${CMAKE_MATCH_2} ok)
      if(ok)
        string(APPEND eligible "${entry}\n")
      endif()
    endif()
  endforeach()
  file(WRITE ${list_file} "${eligible}")
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py
            ${ONDREL_UNITY_BATCH_SIZE} ${CMAKE_SOURCE_DIR} ${list_file}
    OUTPUT_VARIABLE answer RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake/unity_groups.py failed (${status})")
  endif()
  file(WRITE ${CMAKE_BINARY_DIR}/unity-batches.txt "${answer}")
  string(REPLACE "\n" ";" lines "${answer}")
  set(batches "")
  set(batched "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^\t]+)\t([0-9]+)\t(.+)$")
      set(target ${CMAKE_MATCH_1})
      set(path ${CMAKE_MATCH_3})
      get_target_property(dir ${target} SOURCE_DIR)
      get_target_property(binary_dir ${target} BINARY_DIR)
      set(batch ${binary_dir}/${target}_unity/batch_${CMAKE_MATCH_2}.cpp)
      if(NOT DEFINED text_${target}_${CMAKE_MATCH_2})
        list(APPEND batches ${target}_${CMAKE_MATCH_2})
        set(file_${target}_${CMAKE_MATCH_2} ${batch})
        set(owner_${target}_${CMAKE_MATCH_2} ${target})
        set(dir_${target}_${CMAKE_MATCH_2} ${dir})
        set(text_${target}_${CMAKE_MATCH_2} "// Generated by the build: one unity batch of ${target}.\n")
      endif()
      get_filename_component(batch_dir ${batch} DIRECTORY)
      file(RELATIVE_PATH relative ${batch_dir} ${path})
      string(APPEND text_${target}_${CMAKE_MATCH_2} "#include \"${relative}\"\n")
      set_property(SOURCE ${path} DIRECTORY ${dir} PROPERTY HEADER_FILE_ONLY ON)
      list(APPEND batched ${path})
    endif()
  endforeach()
  # Whenever a batched source changes, a check that its batch still compiles
  # together runs before any of them; when it fails it marks the batches
  # stale, and the next build configures again.
  set(stale ${CMAKE_BINARY_DIR}/unity-batches-stale.txt)
  file(WRITE ${stale} "")
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
               ${stale} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/unity-batches.checked
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py --check
            ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/unity-batches.txt ${stale}
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/unity-batches.checked
    DEPENDS ${batched} ${CMAKE_SOURCE_DIR}/cmake/unity_groups.py
    COMMENT "Checking the unity batches"
    VERBATIM)
  add_custom_target(OndrelUnityCheck DEPENDS ${CMAKE_BINARY_DIR}/unity-batches.checked)
  foreach(batch IN LISTS batches)
    file(CONFIGURE OUTPUT ${file_${batch}} CONTENT "${text_${batch}}" @ONLY)
    target_sources(${owner_${batch}} PRIVATE ${file_${batch}})
    # GCC takes a file-local type used by a type defined in an included file
    # for a header's fault; in a batch every source is an included file.
    set_property(SOURCE ${file_${batch}} DIRECTORY ${dir_${batch}} PROPERTY COMPILE_OPTIONS -Wno-subobject-linkage)
    add_dependencies(${owner_${batch}} OndrelUnityCheck)
  endforeach()
endfunction()
