# The application shell's launch guard, crash watchdog, safe mode, relaunch,
# launch at login, installed-shortcut bookkeeping and a test build's
# main-thread watch: the library
# FerrickAppShell, plus the shell's scripts copied into the application
# folder's resource bundle.
ondrel_add_module(FerrickAppShell SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/shell/LaunchGuardOutcome.h
  ${CMAKE_CURRENT_LIST_DIR}/shell/CrashWatchdogConfig.h
  ${CMAKE_CURRENT_LIST_DIR}/shell/CrashWatchdog.h ${CMAKE_CURRENT_LIST_DIR}/shell/CrashWatchdog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/QuitHooks.h ${CMAKE_CURRENT_LIST_DIR}/shell/QuitHooks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/QuitSignals.h ${CMAKE_CURRENT_LIST_DIR}/shell/QuitSignals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/WatchedApplication.h ${CMAKE_CURRENT_LIST_DIR}/shell/WatchedApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/MainThreadDeliveries.h ${CMAKE_CURRENT_LIST_DIR}/shell/MainThreadDeliveries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/MainThreadWatch.h ${CMAKE_CURRENT_LIST_DIR}/shell/MainThreadWatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/MainThreadDatabaseRecorder.h ${CMAKE_CURRENT_LIST_DIR}/shell/MainThreadDatabaseRecorder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/OrderlyQuit.h ${CMAKE_CURRENT_LIST_DIR}/shell/OrderlyQuit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/ShellResources.h ${CMAKE_CURRENT_LIST_DIR}/shell/ShellResources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/LaunchGuard.h ${CMAKE_CURRENT_LIST_DIR}/shell/LaunchGuard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/AppRelaunch.h ${CMAKE_CURRENT_LIST_DIR}/shell/AppRelaunch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/AppRelaunching.h ${CMAKE_CURRENT_LIST_DIR}/shell/AppRelaunching.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/XdgAutostartLoginItem.h ${CMAKE_CURRENT_LIST_DIR}/shell/XdgAutostartLoginItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/ApplicationEntry.h ${CMAKE_CURRENT_LIST_DIR}/shell/ApplicationEntry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/AppShortcuts.h ${CMAKE_CURRENT_LIST_DIR}/shell/AppShortcuts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/LiveBindingsStore.h ${CMAKE_CURRENT_LIST_DIR}/shell/LiveBindingsStore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/AppFeedback.h ${CMAKE_CURRENT_LIST_DIR}/shell/AppFeedback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/SafeModeMenu.h ${CMAKE_CURRENT_LIST_DIR}/shell/SafeModeMenu.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/SafeModeDoors.h ${CMAKE_CURRENT_LIST_DIR}/shell/SafeModeDoors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/SafeModeFeedback.h ${CMAKE_CURRENT_LIST_DIR}/shell/SafeModeFeedback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/SafeModeDelegate.h ${CMAKE_CURRENT_LIST_DIR}/shell/SafeModeDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shell/SafeModeWindow.h ${CMAKE_CURRENT_LIST_DIR}/shell/SafeModeWindow.cpp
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
