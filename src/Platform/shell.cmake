# Stand-ins for the application shell: detached starts, the fatal-signal crash
# report, running-instance lookup, the one-copy-per-data-folder lock, the XDG
# autostart entry, and the opener helper program in the application folder.
list(APPEND PLATFORM_SOURCES
  DetachedSpawn.h posix/DetachedSpawn.cpp
  FatalSignalHandler.h posix/FatalSignalHandler.cpp
  RunningInstances.h posix/RunningInstances.cpp
  SessionInstance.h posix/SessionInstance.cpp
  XdgAutostartEntry.h xdg/XdgAutostartEntry.cpp
)

add_executable(ondrel-open opener/OpenerMain.cpp)
target_compile_options(ondrel-open PRIVATE ${ONDREL_WARNINGS})
target_link_libraries(ondrel-open PRIVATE Platform)
set_target_properties(ondrel-open PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ONDREL_MACOS_DIR})
