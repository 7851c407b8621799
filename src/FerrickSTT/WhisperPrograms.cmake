# whisper-cli and whisper-server, built by scripts/install-deps.sh from the
# pinned whisper.cpp sources, copied into the speech module's resource bundle
# (Contents/MacOS/Ferrick_FerrickSTT.bundle/whisper-bin).
set(_whisper_src ${ONDREL_NPM_DIR}/nodejs-whisper/cpp/whisper.cpp)
set(ONDREL_WHISPER_BIN_DIR ${ONDREL_MACOS_DIR}/Ferrick_FerrickSTT.bundle/whisper-bin CACHE INTERNAL "")
if(NOT EXISTS ${_whisper_src}/CMakeLists.txt)
  message(WARNING "whisper programs skipped: ${_whisper_src} is missing (run scripts/install-deps.sh)")
  return()
endif()
file(STRINGS ${_whisper_src}/CMakeLists.txt _whisper_project REGEX "^project\\(\"whisper.cpp\" VERSION ")
string(REGEX REPLACE ".*VERSION ([0-9.]+).*" "\\1" _whisper_version "${_whisper_project}")
set(_whisper_built ${CMAKE_SOURCE_DIR}/deps/whisper/${_whisper_version}/bin)
set(_whisper_copied)
foreach(program whisper-cli whisper-server)
  if(NOT EXISTS ${_whisper_built}/${program})
    message(WARNING "${program} skipped: ${_whisper_built}/${program} is missing (run scripts/install-deps.sh)")
    continue()
  endif()
  add_custom_command(
    OUTPUT ${ONDREL_WHISPER_BIN_DIR}/${program}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ONDREL_WHISPER_BIN_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_whisper_built}/${program} ${ONDREL_WHISPER_BIN_DIR}/${program}
    DEPENDS ${_whisper_built}/${program}
    COMMENT "Copying ${program} into the application folder")
  list(APPEND _whisper_copied ${ONDREL_WHISPER_BIN_DIR}/${program})
endforeach()
if(_whisper_copied)
  add_custom_target(WhisperPrograms ALL DEPENDS ${_whisper_copied})
endif()
