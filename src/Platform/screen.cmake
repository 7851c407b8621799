# Displays and hub panels: the screen service (QScreen + RandR, simulated
# camera housing), the frameless panel window, application-local and global
# (XInput2) event monitors, the front-application and full-screen window
# observers (EWMH).
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::ONDREL_SCREEN_X11)
  # GLOBAL: the tests and programs linking Platform live in other directories.
  pkg_check_modules(ONDREL_SCREEN_X11 REQUIRED IMPORTED_TARGET GLOBAL x11 xi xrandr xfixes xcb)
endif()
list(APPEND PLATFORM_SOURCES
  ScreenService.h ScreenService.cpp
  PanelWindow.h PanelWindow.cpp
  GlobalEventMonitor.h
  FrontApplicationObserver.h
  LocalEventMonitor.h
  x11/X11ErrorTrap.h x11/X11ErrorTrap.cpp
  x11/X11ListenerThread.h x11/X11ListenerThread.cpp
  x11/QtScreenService.h x11/QtScreenService.cpp
  x11/X11WorkAreaWatch.h x11/X11WorkAreaWatch.cpp
  x11/X11DesktopWatch.h x11/X11DesktopWatch.cpp
  x11/QtPanelWindow.h x11/QtPanelWindow.cpp
  x11/OwnWindowActivation.h x11/OwnWindowActivation.cpp
  x11/QtWindowAppearance.h x11/QtWindowAppearance.cpp
  NaturalScrolling.h NaturalScrolling.cpp
  x11/XInputNaturalScrolling.h x11/XInputNaturalScrolling.cpp
  x11/X11WindowHints.h x11/X11WindowHints.cpp
  x11/QtLocalEventMonitor.h x11/QtLocalEventMonitor.cpp
  x11/XInput2GlobalEventMonitor.h x11/XInput2GlobalEventMonitor.cpp
  x11/EwmhFrontApplicationObserver.h x11/EwmhFrontApplicationObserver.cpp
  FullScreenWindowObserver.h
  x11/EwmhFullScreenWindowObserver.h x11/EwmhFullScreenWindowObserver.cpp
  RunningWindowList.h
  x11/EwmhRunningWindowList.h x11/EwmhRunningWindowList.cpp
  x11/X11Properties.h x11/X11Properties.cpp
  x11/X11WindowProcessReader.h x11/X11WindowProcessReader.cpp
)
list(APPEND PLATFORM_LIBS Qt6::Widgets PkgConfig::ONDREL_SCREEN_X11)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeScreenService.h
  fake/FakePanelWindow.h
  fake/FakeEventMonitors.h
  fake/FakeRunningWindowList.h
  fake/FakeFullScreenWindowObserver.h
)
list(APPEND PLATFORM_FAKE_LIBS Qt6::Widgets)

# One desktop-portal setting, read once and followed (the accent colour and
# the colour-scheme preference build on it).
list(APPEND PLATFORM_SOURCES
  dbus/PortalSetting.h dbus/PortalSetting.cpp
)
list(APPEND PLATFORM_LIBS Qt6::DBus)
