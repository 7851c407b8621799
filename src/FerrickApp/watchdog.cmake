# The application shell's launch guard, crash watchdog, safe mode, relaunch,
# launch at login and installed-shortcut bookkeeping: the library
# FerrickAppShell, plus the shell's scripts copied into the application
# folder's resource bundle.
ondrel_add_module(FerrickAppShell SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LaunchGuardOutcome.h
  ${CMAKE_CURRENT_LIST_DIR}/CrashWatchdogConfig.h
  ${CMAKE_CURRENT_LIST_DIR}/CrashWatchdog.h ${CMAKE_CURRENT_LIST_DIR}/CrashWatchdog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuitHooks.h ${CMAKE_CURRENT_LIST_DIR}/QuitHooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QuitSignals.h ${CMAKE_CURRENT_LIST_DIR}/QuitSignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OrderlyQuit.h ${CMAKE_CURRENT_LIST_DIR}/OrderlyQuit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellResources.h ${CMAKE_CURRENT_LIST_DIR}/ShellResources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LaunchGuard.h ${CMAKE_CURRENT_LIST_DIR}/LaunchGuard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppRelaunch.h ${CMAKE_CURRENT_LIST_DIR}/AppRelaunch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppRelaunching.h ${CMAKE_CURRENT_LIST_DIR}/AppRelaunching.cpp
  ${CMAKE_CURRENT_LIST_DIR}/XdgAutostartLoginItem.h ${CMAKE_CURRENT_LIST_DIR}/XdgAutostartLoginItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppShortcuts.h ${CMAKE_CURRENT_LIST_DIR}/AppShortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LiveBindingsStore.h ${CMAKE_CURRENT_LIST_DIR}/LiveBindingsStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AppFeedback.h ${CMAKE_CURRENT_LIST_DIR}/AppFeedback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeModeMenu.h ${CMAKE_CURRENT_LIST_DIR}/SafeModeMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeModeDoors.h ${CMAKE_CURRENT_LIST_DIR}/SafeModeDoors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeModeFeedback.h ${CMAKE_CURRENT_LIST_DIR}/SafeModeFeedback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SafeModeDelegate.h ${CMAKE_CURRENT_LIST_DIR}/SafeModeDelegate.cpp
  PUBLIC_DEPS FerrickUpdate FerrickCore Platform Qt6::Widgets)

# The scripts run from the application folder, as shipped.
set(_shell_resource_dir ${ONDREL_MACOS_DIR}/Ferrick_FerrickApp.bundle)
set(_shell_scripts crash-watchdog.sh relaunch.sh)
set(_shell_script_outputs)
foreach(script IN LISTS _shell_scripts)
  set(_source ${CMAKE_SOURCE_DIR}/resources/FerrickApp/Ferrick_FerrickApp.bundle/${script})
  add_custom_command(OUTPUT ${_shell_resource_dir}/${script}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_shell_resource_dir}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_source} ${_shell_resource_dir}/${script}
    DEPENDS ${_source}
    COMMENT "Copying ${script} into the application folder")
  list(APPEND _shell_script_outputs ${_shell_resource_dir}/${script})
endforeach()
add_custom_target(FerrickAppShellResources ALL DEPENDS ${_shell_script_outputs})
add_dependencies(FerrickAppShell FerrickAppShellResources ondrel-open)
