# Keyboard layouts: the layout interface, the XKB groups of the core keyboard
# (rules names through libxkbfile), and the in-memory layouts for tests.
if(NOT TARGET PkgConfig::ONDREL_XKBFILE)
  pkg_check_modules(ONDREL_XKBFILE REQUIRED IMPORTED_TARGET GLOBAL xkbfile)
endif()
list(APPEND PLATFORM_SOURCES
  KeyboardLayouts.h
  x11/XkbLayoutSwitcher.h x11/XkbLayoutSwitcher.cpp
)
list(APPEND PLATFORM_LIBS PkgConfig::ONDREL_XKBFILE)
list(APPEND PLATFORM_FAKE_SOURCES
  fake/FakeLayoutSwitcher.h
)
