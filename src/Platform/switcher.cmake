# The window switcher: its keyboard tap (own grab on X11) and the modifiers
# held now, the system uptime its time stamps use, window pictures, the dock
# icon tracker, and the fake tap.
list(APPEND PLATFORM_SOURCES
  SwitchKeyTap.h SystemUptime.cpp
  x11/X11SwitchTrigger.h x11/X11SwitchTrigger.cpp
  WindowImageCapture.h
  x11/X11CompositeWindowCapture.h x11/X11CompositeWindowCapture.cpp
  DockIconTracker.h
  x11/X11DockIconTracker.h x11/X11DockIconTracker.cpp
)
# Window pictures through the Composite extension.
if(NOT TARGET PkgConfig::ONDREL_XCOMPOSITE)
  pkg_check_modules(ONDREL_XCOMPOSITE REQUIRED IMPORTED_TARGET GLOBAL xcomposite)
endif()
list(APPEND PLATFORM_LIBS PkgConfig::ONDREL_XCOMPOSITE)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeSwitchKeyTap.h
)
